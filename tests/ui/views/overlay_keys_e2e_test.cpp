// The real `wexl` window under a private X server: after the key or the button of each overlay
// (drawn or not yet) and Escape, the shortcuts still work: ⇧⌘T starts a terminal that the
// command line lists.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "support/process_util.h"
#include "support/window_harness.h"

namespace wexl::testing {
namespace {

// The sidebar's add-folder button, at the right end of its "Projects" row.
constexpr int kAddFolderX = 242, kAddFolderY = 96;

class OverlayKeysEndToEnd : public XvfbSuite {
 protected:
  static size_t session_count(const WindowHarness& w) {
    WexlRun run = w.cli({"--json", "session", "ls"});
    auto doc = nlohmann::json::parse(run.out, nullptr, false);
    if (doc.is_discarded() || !doc.value("ok", false)) return 0;
    return doc["data"]["value"].size();
  }
};

TEST_F(OverlayKeysEndToEnd, AfterEachOverlaysKeyAndEscapeSuperShiftTStartsATerminal) {
  WindowHarness w(*display);
  ASSERT_TRUE(w.launch());
  auto found = w.find_window();
  ASSERT_TRUE(found) << w.log();
  const std::string win = *found;
  ASSERT_TRUE(wait_until([&] { return w.ui_subscribed(); }, 60000)) << w.log();

  struct Trigger {
    const char* name;
    std::function<bool()> run;
  };
  const Trigger triggers[] = {
      {"super+o", [&] { return w.key(win, "super+o"); }},
      {"super+j", [&] { return w.key(win, "super+j"); }},
      {"super+t", [&] { return w.key(win, "super+t"); }},  // nothing is starred
      {"super+comma", [&] { return w.key(win, "super+comma"); }},
      {"add-folder button", [&] { return w.click(win, kAddFolderX, kAddFolderY); }},
  };
  size_t expected = session_count(w);
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(t.run());
    ASSERT_TRUE(w.key(win, "Escape"));
    ASSERT_TRUE(w.key(win, "super+shift+t"));
    ++expected;
    EXPECT_TRUE(wait_until([&] { return session_count(w) >= expected; }, 60000))
        << w.cli({"--json", "session", "ls"}).out << w.log();
  }
}

}  // namespace
}  // namespace wexl::testing
