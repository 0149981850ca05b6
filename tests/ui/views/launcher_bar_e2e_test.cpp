// The launcher menu and the peer message bar in the real `wexl` window under a private X
// server, driven with xdotool: ⌘T with nothing starred shows the card beside the sidebar, a
// typed query and Enter start a shell, the star makes ⌘T start a terminal at once and is kept
// in the state directory; ⌘J, a word and Enter mail the focused shell's own folder, and the keys
// go back to its pane.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/window_harness.h"

namespace wexl::testing::launcher_bar_e2e {
namespace {

// Theme words 0 and 3 of the light and the dark theme.
constexpr uint32_t kLightWindow = 0xFFFFFF, kLightCard = 0xF1F3F8;
constexpr uint32_t kDarkWindow = 0x12161F, kDarkCard = 0x171C26;
// ⌘T's card beside the 264 px sidebar, at (274, 42): a point of its search row left of the
// query, and the centre of the first row's star (the card's 1 px border, the 36 px search row,
// the 34 px quick row, the list's 6 px padding; the star 22 px wide, 10 px in from the row's
// right end, which is 7 px in from the card's).
constexpr int kCardX = 274 + 5, kCardY = 42 + 18;
constexpr int kStarX = 274 + 286 - 7 - 10 - 11, kStarY = 42 + 1 + 36 + 34 + 6 + 16;

class LauncherBarEndToEnd : public XvfbSuite {
 protected:
  static nlohmann::json data(const WexlRun& run) {
    auto j = nlohmann::json::parse(run.out, nullptr, false);
    if (j.is_discarded() || !j.value("ok", false)) return nullptr;
    return j["data"]["value"];
  }
  static size_t session_count(const WindowHarness& w) {
    auto list = data(w.cli({"--json", "session", "ls"}));
    return list.is_array() ? list.size() : 0;
  }

  // Opens the window and waits for its daemon link.
  std::string open(WindowHarness& w) {
    auto found = w.open();
    EXPECT_TRUE(found) << w.log();
    return found.value_or("");
  }

  ScopedEnv shell{"SHELL", "/bin/sh"};
};

TEST_F(LauncherBarEndToEnd, CmdTShowsTheMenuEnterStartsAShellAndTheStarMakesCmdTDirect) {
  WindowHarness w(*display);
  const std::string win = open(w);
  ASSERT_FALSE(win.empty());

  ASSERT_TRUE(w.key(win, "super+t"));
  std::optional<uint32_t> beside, card;
  ASSERT_TRUE(wait_until(
      [&] {
        beside = w.pixel(win, 270, kCardY);
        card = w.pixel(win, kCardX, kCardY);
        return (beside == kLightWindow && card == kLightCard) ||
               (beside == kDarkWindow && card == kDarkCard);
      },
      kWindowWaitMs))
      << std::hex << beside.value_or(0) << " " << card.value_or(0) << "\n"
      << w.log();

  ASSERT_TRUE(w.type(win, "term"));
  ASSERT_TRUE(w.key(win, "Return"));
  ASSERT_TRUE(wait_until([&] { return session_count(w) == 1; }, kWindowWaitMs)) << w.log();
  auto list = data(w.cli({"--json", "session", "ls"}));
  EXPECT_EQ(list[0]["kind"]["kind"], "shell") << list.dump();

  // A fresh home has no model account: with no query the terminal row is the only row.
  ASSERT_TRUE(w.key(win, "super+t"));
  ASSERT_TRUE(wait_until([&] { return w.pixel(win, kCardX, kCardY) == card; }, kWindowWaitMs));
  ASSERT_TRUE(w.click(win, kStarX, kStarY));
  const auto starred = w.state().root() / "ui-starred-session";
  ASSERT_TRUE(wait_until(
      [&] { return std::filesystem::exists(starred) && read_file(starred) == "terminal\n"; },
      kWindowWaitMs))
      << w.log();
  ASSERT_TRUE(w.key(win, "Escape"));
  ASSERT_TRUE(w.key(win, "super+t"));
  ASSERT_TRUE(wait_until([&] { return session_count(w) == 2; }, kWindowWaitMs)) << w.log();
  EXPECT_NE(w.pixel(win, kCardX, kCardY), card);
}

TEST_F(LauncherBarEndToEnd, CmdJAWordAndEnterMailTheFocusedShellsFolderAndKeysGoBackToItsPane) {
  WindowHarness w(*display);
  const std::string win = open(w);
  ASSERT_FALSE(win.empty());
  auto made = data(w.cli({"--json", "term", "new", "--cwd", w.home().string()}));
  ASSERT_TRUE(made.is_object()) << w.log();
  const std::string id = made["id"];
  ASSERT_TRUE(wait_until(
      [&] {
        return data(w.cli({"--json", "pane", "focus", id})) != nullptr;
      },
      kWindowWaitMs));

  auto inbox = [&] { return data(w.cli({"--json", "mail", "inbox", "--session", id, "--all"})); };
  auto bodies = [&] {
    std::vector<std::string> out;
    auto messages = inbox();
    if (!messages.is_array()) return out;
    for (const auto& m : messages) {
      EXPECT_FALSE(m.contains("from_session_id")) << m.dump();
      out.push_back(m["body"]);
    }
    return out;
  };

  ASSERT_TRUE(w.key(win, "super+j"));
  ASSERT_TRUE(w.type(win, "hello"));
  ASSERT_TRUE(w.key(win, "Return"));
  ASSERT_TRUE(wait_until([&] { return bodies() == std::vector<std::string>{"hello"}; }, kWindowWaitMs))
      << inbox().dump() << w.log();

  // The keys are the pane's again.
  ASSERT_TRUE(w.type(win, "echo pane-$((6*7))"));
  ASSERT_TRUE(w.key(win, "Return"));
  EXPECT_TRUE(wait_until(
      [&] {
        auto out = data(w.cli({"--json", "read", id, "--tail", "400"}));
        return out.is_object() &&
               out.value("text", std::string()).find("pane-42") != std::string::npos;
      },
      kWindowWaitMs))
      << w.log();

  // The draft was emptied: closed and opened again, the bar sends only what is typed now.
  ASSERT_TRUE(w.key(win, "super+j"));
  ASSERT_TRUE(w.key(win, "super+j"));
  ASSERT_TRUE(w.type(win, "again"));
  ASSERT_TRUE(w.key(win, "Return"));
  EXPECT_TRUE(wait_until(
      [&] {
        return bodies() == std::vector<std::string>{"hello", "again"};
      },
      kWindowWaitMs))
      << inbox().dump();
}

}  // namespace
}  // namespace wexl::testing::launcher_bar_e2e
