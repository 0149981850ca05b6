// The real window under a private X server: splitting a shell pane with its buttons gives each
// shell the grid its half of the window holds, and the inspector acknowledges mail and gives the
// width back when it closes. Grid sizes are read from the shells themselves (`stty size`).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_util.h"
#include "support/window_harness.h"

namespace wexl::testing {
namespace {


// Where the layout puts things in the 1280 × 820 window: the pane area right of the 264 px
// sidebar and under the 38 px title bar; the unsplit pane's cluster 8 px from its top and 10 px
// from its right edge, inside a 1 px border and 2 px padding, of two 22 px buttons 2 px apart.
constexpr int kClusterButtonY = 38 + 8 + 3 + 11;
constexpr int kSplitDownX = 1280 - 10 - 3 - 11;
constexpr int kSplitRightX = kSplitDownX - 24;
constexpr int kInspectorX = 1280 - 260;

class PanesWindowEndToEnd : public XvfbSuite {
 protected:
  static nlohmann::json data(const WexlRun& run) {
    auto j = nlohmann::json::parse(run.out, nullptr, false);
    if (j.is_discarded() || !j.value("ok", false)) return nullptr;
    return j["data"]["value"];
  }

  // Opens the window with its daemon subscribed, and one shell shown in the active tab.
  std::string open_with_shell(WindowHarness& w) {
    EXPECT_TRUE(w.launch());
    window = w.find_window();
    EXPECT_TRUE(window) << w.log();
    if (!window) return "";
    EXPECT_TRUE(wait_until(
        [&] {
          return data(w.cli({"--json", "pane", "settings", "--close"})) != nullptr;
        },
        kWindowWaitMs))
        << w.log();
    auto made = data(w.cli({"--json", "term", "new", "--cwd", w.home().string()}));
    EXPECT_TRUE(made.is_object());
    if (!made.is_object()) return "";
    std::string id = made["id"];
    EXPECT_TRUE(wait_until(
        [&] {
          return data(w.cli({"--json", "pane", "focus", id})) != nullptr;
        },
        kWindowWaitMs));
    return id;
  }

  // Asks the shell for its size until it answers `expected`; the last answer otherwise.
  static std::string stty_size(const WindowHarness& w, const std::string& id,
                               const std::string& expected) {
    std::string last;
    wait_until(
        [&] {
          w.cli({"session", "write", id, "stty size", "--enter"});
          for (int i = 0; i < 20; ++i) {
            auto out = data(w.cli({"--json", "read", id, "--tail", "400"}));
            if (!out.is_object()) continue;
            std::istringstream lines(out.value("text", std::string()));
            for (std::string line; std::getline(lines, line);) {
              if (!line.empty() && line.back() == '\r') line.pop_back();
              if (line.size() >= 3 && line.find_first_not_of("0123456789 ") == std::string::npos)
                last = line;
            }
            if (last == expected) return true;
          }
          return false;
        },
        kWindowWaitMs);
    return last;
  }

  static std::vector<std::string> running_shells(const WindowHarness& w) {
    std::vector<std::string> ids;
    auto list = data(w.cli({"--json", "session", "ls"}));
    if (!list.is_array()) return ids;
    for (const auto& s : list) {
      if (s["kind"]["kind"] == "shell" && s["lifecycle"]["state"] == "running")
        ids.push_back(s["id"]);
    }
    return ids;
  }

  std::optional<std::string> window;
  ScopedEnv shell{"SHELL", "/bin/sh"};
};

TEST_F(PanesWindowEndToEnd, SplitButtonsStartAShellBesideOrBelowSizedToItsHalf) {
  struct Case {
    const char* name;
    int x;
    const char* size;
  };
  for (const Case& c :
       {Case{"right", kSplitRightX, "41 61"}, Case{"down", kSplitDownX, "19 126"}}) {
    SCOPED_TRACE(c.name);
    WindowHarness w(*display);
    std::string first = open_with_shell(w);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(stty_size(w, first, "42 126"), "42 126") << w.log();

    ASSERT_TRUE(w.click(*window, c.x, kClusterButtonY));
    std::vector<std::string> shells;
    ASSERT_TRUE(wait_until(
        [&] {
          shells = running_shells(w);
          return shells.size() == 2;
        },
        kWindowWaitMs))
        << w.log();
    for (const std::string& id : shells) EXPECT_EQ(stty_size(w, id, c.size), c.size) << id;
  }
}

TEST_F(PanesWindowEndToEnd, InspectorAcksMailAndGivesTheWidthBackWhenClosed) {
  WindowHarness w(*display);
  std::string id = open_with_shell(w);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(stty_size(w, id, "42 126"), "42 126") << w.log();
  ASSERT_EQ(w.cli({"tell", id, "hi"}).exit_code, 0);

  ASSERT_TRUE(w.key(*window, "super+i"));
  EXPECT_EQ(stty_size(w, id, "42 93"), "42 93");  // 260 px narrower

  // The unread card is the one bordered in the accent; its Ack button sits at its bottom left,
  // inside the 1 px border and 8 px padding.
  const int card_left = kInspectorX + 1 + 12;
  std::optional<int> bottom;
  ASSERT_TRUE(wait_until(
      [&] {
        bottom.reset();
        auto col = w.column(*window, card_left, 0, 820);
        if (!col) return false;
        for (int y = 0; y < int(col->size()); ++y) {
          if ((*col)[y] == 0x0969DAu || (*col)[y] == 0x58A6FFu) bottom = y;
        }
        return bottom.has_value();
      },
      kWindowWaitMs));
  ASSERT_TRUE(w.click(*window, card_left + 1 + 8 + 12, *bottom - 1 - 8 - 10));

  EXPECT_TRUE(wait_until(
      [&] {
        auto inbox = data(w.cli({"--json", "mail", "inbox", "--session", id, "--all"}));
        return inbox.is_array() && inbox.size() == 1 && inbox[0].contains("acked_at_ms");
      },
      kWindowWaitMs))
      << w.cli({"--json", "mail", "inbox", "--session", id, "--all"}).out;

  ASSERT_TRUE(w.key(*window, "super+i"));
  EXPECT_EQ(stty_size(w, id, "42 126"), "42 126");
}

}  // namespace
}  // namespace wexl::testing
