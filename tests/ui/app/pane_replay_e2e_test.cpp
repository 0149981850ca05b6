// The real window under a private X server rebuilding panes of sessions that ran while no window
// was open: queries in their old output are never answered again (nothing is typed into the
// session by opening, quitting and reopening the window), while a query arriving live is
// answered exactly once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/window_harness.h"

namespace wexl::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kLimitMs = 60000;

// Where the 1280 × 820 window draws the unsplit pane's text: right of the 264 px sidebar and
// under the 38 px title bar, inside 12 px and 8 px of padding, 18 px a row at 13 px type.
constexpr int kTextLeft = 264 + 12;
constexpr int kTextTop = 38 + 8;
constexpr int kRowHeight = 18;

nlohmann::json data(const WexlRun& run) {
  auto j = nlohmann::json::parse(run.out, nullptr, false);
  if (j.is_discarded() || !j.value("ok", false)) return nullptr;
  return j["data"]["value"];
}

class PaneReplayEndToEnd : public XvfbSuite {
 protected:
  // Opens the window, waits until it is subscribed and shows `id`, and until the pane's row
  // `row` carries text: the pane was rebuilt from the session's output.
  void open_showing(WindowHarness& w, const std::string& id, int row) {
    ASSERT_TRUE(w.launch());
    window = w.find_window();
    ASSERT_TRUE(window) << w.log();
    ASSERT_TRUE(wait_until([&] { return w.ui_subscribed(); }, kLimitMs)) << w.log();
    ASSERT_TRUE(wait_until(
        [&] { return data(w.cli({"--json", "pane", "focus", id})) != nullptr; }, kLimitMs));
    ASSERT_TRUE(wait_until([&] { return row_has_text(w, row); }, kLimitMs)) << w.log();
  }

  // Whether any pixel of the pane's text row `row`, over its first 40 columns, differs from
  // the pane's background (taken from the pane's empty bottom right corner).
  bool row_has_text(const WindowHarness& w, int row) const {
    auto background = w.pixel(*window, 1280 - 30, 820 - 30);
    if (!background) return false;
    const int y0 = kTextTop + row * kRowHeight;
    for (int x = kTextLeft + 2; x < kTextLeft + 40 * 8; x += 3) {
      auto column = w.column(*window, x, y0 + 3, y0 + kRowHeight - 3);
      if (!column) return false;
      for (uint32_t p : *column) {
        if (p != *background) return true;
      }
    }
    return false;
  }

  void quit(WindowHarness& w) {
    ASSERT_TRUE(w.key(*window, "super+q"));
    ASSERT_TRUE(w.exit_status(kLimitMs)) << w.log();
  }

  std::optional<std::string> window;
  // Terminals start the login shell named by SHELL: a plain sh with the prompt "$ ".
  ScopedEnv shell{"SHELL", "/bin/sh"};
};

TEST_F(PaneReplayEndToEnd, OldQueriesAreNeverAnsweredAndALiveOneIsAnsweredOnce) {
  WindowHarness w(*display);
  const fs::path typed = w.home() / "typed";
  const fs::path tty = w.home() / "tty";
  auto made = data(w.cli({"--json", "term", "new", "--cwd", w.home().string()}));
  ASSERT_TRUE(made.is_object()) << w.log();
  const std::string id = made["id"];

  // With no window open, the session prints every query the terminal answers (the octal
  // escape keeps the marker out of the echoed command line), then hands its input to a file.
  ASSERT_EQ(w.cli({"session", "write", id,
                   "printf 'queries \\163ent\\033[5n\\033[6n\\033[c\\033[>c\\033[4$p"
                   "\\033[?2004$p\\033[18t\\n'",
                   "--enter"})
                .exit_code,
            0);
  ASSERT_TRUE(wait_until(
      [&] {
        auto out = data(w.cli({"--json", "read", id}));
        return out.is_object() && out.value("text", "").find("queries sent") != std::string::npos;
      },
      kLimitMs));
  ASSERT_EQ(w.cli({"session", "write", id,
                   "tty > " + tty.string() + "; stty raw -echo; exec cat > " + typed.string(),
                   "--enter"})
                .exit_code,
            0);
  ASSERT_TRUE(wait_until([&] { return fs::exists(typed) && !read_file(tty).empty(); }, kLimitMs));
  std::string tty_path = read_file(tty);
  tty_path.erase(tty_path.find_last_not_of('\n') + 1);

  // Asks the terminal for the cursor position through the session's own terminal, as a
  // program in it would, and waits for `count` answers in the file.
  auto ask_live = [&](size_t count) {
    int fd = ::open(tty_path.c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0) << tty_path;
    ASSERT_EQ(::write(fd, "\x1b[6n", 4), 4);
    ::close(fd);
    ASSERT_TRUE(wait_until(
        [&] {
          const std::string text = read_file(typed);
          return size_t(std::count(text.begin(), text.end(), 'R')) >= count;
        },
        kLimitMs))
        << read_file(typed);
  };
  // Row 3 holds the prompt after the queries: sh's "$ " and the command that starts cat.
  const int command_row = 2;

  open_showing(w, id, command_row);
  ask_live(1);
  // Answers to replayed queries would have been queued before the live one.
  EXPECT_TRUE(std::regex_match(read_file(typed), std::regex("\x1b\\[\\d+;\\d+R")))
      << read_file(typed);

  quit(w);
  open_showing(w, id, command_row);
  ask_live(2);
  EXPECT_TRUE(std::regex_match(read_file(typed), std::regex("(\x1b\\[\\d+;\\d+R){2}")))
      << read_file(typed);
}

}  // namespace
}  // namespace wexl::testing
