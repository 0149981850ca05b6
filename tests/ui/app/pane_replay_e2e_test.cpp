// The real window under a private X server rebuilding panes of sessions that ran while no window
// was open: queries in their old output are never answered again (nothing is typed into the
// session by opening, quitting and reopening the window), while a query arriving live is
// answered exactly once; and a remote shell's pane, reopened after its daemon was killed, shows
// the screen the far side's terminal holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "support/process_util.h"
#include "support/skip.h"
#include "support/sshd_fixture.h"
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
constexpr double kCellWidth = 13 * 0.604;
constexpr int kCols = 126;  // the unsplit pane's grid, 126 by 42
constexpr int kRows = 42;

// Whether two colours differ by more than the anti-aliased fringe of a glyph.
bool ink(uint32_t pixel, uint32_t background) {
  int d = 0;
  for (int shift : {0, 8, 16}) {
    d += std::abs(int((pixel >> shift) & 0xff) - int((background >> shift) & 0xff));
  }
  return d > 90;
}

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
        [&] {
          return data(w.cli({"--json", "pane", "focus", id})) != nullptr;
        },
        kLimitMs));
    ASSERT_TRUE(wait_until([&] { return row_has_text(w, row); }, kLimitMs)) << w.log();
  }

  // For each text row of the pane, the number of cells up to the last one that carries ink;
  // none when the screenshot failed. The background is the pane's empty bottom right corner.
  std::optional<std::vector<int>> row_extents(const WindowHarness& w) const {
    auto shot = w.capture(*window);
    if (!shot || shot->width < 1280 || shot->height < 820) return std::nullopt;
    const uint32_t background = shot->at(1280 - 30, 820 - 30);
    std::vector<int> extents(kRows, 0);
    for (int y = 0; y < kRows * kRowHeight; ++y) {
      for (int x = int(kCols * kCellWidth) - 1; x >= 0; --x) {
        if (!ink(shot->at(kTextLeft + x, kTextTop + y), background)) continue;
        int& e = extents[size_t(y / kRowHeight)];
        e = std::max(e, int(x / kCellWidth) + 1);
        break;
      }
    }
    return extents;
  }
  bool row_has_text(const WindowHarness& w, int row) const {
    auto extents = row_extents(w);
    return extents && (*extents)[size_t(row)] > 0;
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
  ASSERT_EQ(
      w.cli({"session", "write", id,
             "tty > " + tty.string() + "; stty raw -echo; exec cat > " + typed.string(), "--enter"})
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

// What the far side's tmux holds for a session: its visible lines (trailing blanks dropped)
// and the cursor.
struct FarScreen {
  std::vector<std::string> lines;
  int cursor_x = 0, cursor_y = 0;
};

class RemotePaneEndToEnd : public PaneReplayEndToEnd {
 protected:
  void SetUp() override {
    PaneReplayEndToEnd::SetUp();
    sshd = std::make_unique<SshdFixture>();
    WEXL_REQUIRE_SSHD(*sshd);
    path.emplace("PATH", sshd->bin_dir().string() + ":" + env_or("PATH", "/usr/bin:/bin"));
  }
  void TearDown() override {
    if (sshd && !gate_dir.empty()) far("rm -rf '" + gate_dir + "'");
    if (sshd) sshd->kill_remote_tmux();
  }

  std::string far(const std::string& command) const {
    return run_process({(sshd->bin_dir() / "ssh").string(), SshdFixture::kAlias, command}).output;
  }
  std::string far_command(const std::string& id) const {
    std::string out = far("tmux -L wexl display -p -t '=" + id + ":' '#{pane_current_command}'");
    return out.substr(0, out.find('\n'));
  }
  FarScreen far_screen(const std::string& id) const {
    FarScreen s;
    std::istringstream lines(far("tmux -L wexl capture-pane -p -t '=" + id + ":'"));
    for (std::string line; std::getline(lines, line);) {
      line.erase(line.find_last_not_of(' ') + 1);
      s.lines.push_back(line);
    }
    std::istringstream(
        far("tmux -L wexl display -p -t '=" + id + ":' '#{cursor_x} #{cursor_y}'")) >>
        s.cursor_x >> s.cursor_y;
    return s;
  }
  // A far command's output, none when it failed: an ssh connection refused under load says
  // nothing about the far side, so the test asks again rather than reading it as an answer.
  std::optional<std::string> far_ok(const std::string& command) const {
    auto r = run_process({(sshd->bin_dir() / "ssh").string(), SshdFixture::kAlias, command});
    if (!r.exited_zero()) return std::nullopt;
    return r.output;
  }
  // The far pane's width, 0 while it cannot be read.
  int far_width(const std::string& id) const {
    auto out = far_ok("tmux -L wexl display -p -t '=" + id + ":' '#{pane_width}'");
    return out ? std::atoi(out->c_str()) : 0;
  }
  // Whether the far pane has the unsplit pane's grid. The session starts at the command line's
  // size and takes the window's once the pane is drawn; a program started before that resize
  // may read the old size and miss the resize signal while it sets up (top then keeps drawing
  // and scrolling for the old size and leaves its scroll region behind).
  bool far_has_window_grid(const std::string& id) const {
    auto out = far_ok("tmux -L wexl display -p -t '=" + id + ":' '#{pane_width} #{pane_height}'");
    return out && *out == std::to_string(kCols) + " " + std::to_string(kRows) + "\n";
  }
  // What the far side's terminal is doing, for a failure's message: its program, its modes and
  // its screen with the cursor.
  std::string far_state(const std::string& id) const {
    std::string tty = far("tmux -L wexl display -p -t '=" + id + ":' '#{pane_tty}'");
    tty.erase(tty.find_last_not_of('\n') + 1);
    FarScreen screen = far_screen(id);
    return "command: " + far_command(id) + "\nstty: " + far("stty -F '" + tty + "' -a") +
           "cursor: " + std::to_string(screen.cursor_x) + "," + std::to_string(screen.cursor_y) +
           "\nscreen:\n" + fmt::format("{}", fmt::join(screen.lines, "\n"));
  }
  bool far_shows(const std::string& id, const std::function<bool(const std::string&)>& line) {
    auto lines = far_screen(id).lines;
    return std::any_of(lines.begin(), lines.end(), line);
  }
  // Whether the far side's terminal has left line mode: a full-screen program reads keys one by
  // one from then on, while keys typed before it set up its terminal are thrown away or read as a
  // line. Its screen is no sign of it: top draws for the size it read at start, which a resize
  // racing its start makes taller than the pane, scrolling its header away.
  bool far_raw(const std::string& id) const {
    std::string tty = far("tmux -L wexl display -p -t '=" + id + ":' '#{pane_tty}'");
    tty.erase(tty.find_last_not_of('\n') + 1);
    return !tty.empty() && far("stty -F '" + tty + "' -a").find("-icanon") != std::string::npos;
  }
  // Types a line into the session and waits until the far side runs `running` and reads keys.
  void start_program(WindowHarness& w, const std::string& id, const std::string& line,
                     const std::string& running) {
    ASSERT_EQ(w.cli({"session", "write", id, line, "--enter"}).exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return far_command(id) == running && far_raw(id); }, kLimitMs))
        << far_state(id);
  }
  // Types the keys that quit the running program (and Enter) and waits until the shell is back and
  // the far side has left the program's alternate screen.
  void quit_program(WindowHarness& w, const std::string& id, const std::string& keys,
                    const std::string& shell) {
    ASSERT_EQ(w.cli({"session", "write", id, keys, "--enter"}).exit_code, 0);
    ASSERT_TRUE(wait_until(
        [&] {
          return far_command(id) == shell &&
                 far("tmux -L wexl display -p -t '=" + id + ":' '#{alternate_on}'") == "0\n";
        },
        kLimitMs))
        << far_command(id);
  }
  // A far-side fifo the loop blocks on until the test writes a line into it.
  void make_gate(std::string& gate) {
    ASSERT_TRUE(wait_until(
        [&] {
          auto out = far_ok("mktemp -d");
          if (out) gate_dir = out->substr(0, out->find('\n'));
          return out.has_value();
        },
        kLimitMs));
    gate = gate_dir + "/gate";
    ASSERT_TRUE(wait_until([&] { return far_ok("mkfifo '" + gate + "'").has_value(); }, kLimitMs));
  }
  void open_gate(const std::string& gate) {
    ASSERT_TRUE(wait_until([&] { return far_ok("echo > '" + gate + "'").has_value(); }, kLimitMs));
  }

  std::unique_ptr<SshdFixture> sshd;
  std::optional<ScopedEnv> path;
  std::string gate_dir;
};

TEST_F(RemotePaneEndToEnd, AReopenedPaneAfterADaemonKillShowsTheLoopAboveThePrompt) {
  WindowHarness w(*display);
  ASSERT_EQ(w.cli({"host", "add", SshdFixture::kAlias}).exit_code, 0) << w.log();
  ASSERT_TRUE(w.launch());
  window = w.find_window();
  ASSERT_TRUE(window) << w.log();
  ASSERT_TRUE(wait_until([&] { return w.ui_subscribed(); }, kLimitMs)) << w.log();
  auto made =
      data(w.cli({"--json", "term", "new", "--target", SshdFixture::kAlias, "--cwd", "/tmp"}));
  ASSERT_TRUE(made.is_object()) << w.log();
  const std::string id = made["id"];
  ASSERT_TRUE(wait_until(
      [&] {
        return data(w.cli({"--json", "pane", "focus", id})) != nullptr;
      },
      kLimitMs));
  ASSERT_TRUE(wait_until([&] { return far_has_window_grid(id); }, kLimitMs)) << far_state(id);
  std::string shell;
  ASSERT_TRUE(wait_until(
      [&] {
        shell = far_command(id);
        return !shell.empty();
      },
      kLimitMs));

  // vim and top, each quit once it reads keys; then the loop, producing its lines while the
  // inspector narrows the pane and after it gave the width back. The loop stops at a line the test
  // waits for and goes on when the test opens its gate, so each screen waited for stays until seen.
  ASSERT_NO_FATAL_FAILURE(start_program(w, id, "vim -u NONE -N", "vim"));
  ASSERT_NO_FATAL_FAILURE(quit_program(w, id, ":q!", shell));
  ASSERT_NO_FATAL_FAILURE(start_program(w, id, "top -d 0.3", "top"));
  ASSERT_NO_FATAL_FAILURE(quit_program(w, id, "q", shell));
  std::string gate;
  ASSERT_NO_FATAL_FAILURE(make_gate(gate));
  int full_width = 0;
  ASSERT_TRUE(wait_until([&] { return (full_width = far_width(id)) > 0; }, kLimitMs));
  ASSERT_TRUE(w.key(*window, "super+i"));
  ASSERT_TRUE(wait_until(
      [&] {
        const int width = far_width(id);
        return width > 0 && width < full_width;
      },
      kLimitMs));
  ASSERT_EQ(
      w.cli({"session", "write", id,
             "for i in $(seq 1 200); do echo line-$i; [ $i != 120 ] || read _ < " + gate + "; done",
             "--enter"})
          .exit_code,
      0);
  ASSERT_TRUE(wait_until(
      [&] { return far_shows(id, [](const std::string& l) { return l == "line-120"; }); },
      kLimitMs))
      << far_state(id) << "\nthe daemon reads:\n"
      << w.cli({"read", id}).out;
  ASSERT_TRUE(w.key(*window, "super+i"));
  ASSERT_TRUE(wait_until([&] { return far_width(id) == full_width; }, kLimitMs));
  ASSERT_NO_FATAL_FAILURE(open_gate(gate));
  FarScreen expected;
  ASSERT_TRUE(wait_until(
      [&] {
        expected = far_screen(id);
        auto& l = expected.lines;
        return std::find(l.begin(), l.end(), "line-200") != l.end() && far_command(id) == shell;
      },
      kLimitMs))
      << ::testing::PrintToString(expected.lines);

  // The window goes, its daemon is killed; the window opened again starts another, which
  // attaches the remote session anew.
  quit(w);
  auto daemon = w.live_daemon_pid();
  ASSERT_TRUE(daemon);
  ASSERT_EQ(::kill(*daemon, SIGKILL), 0);
  // Wholly gone before the window opens again: a thread of it still holding the socket would
  // answer the new window in place of the daemon it starts.
  ASSERT_TRUE(wait_for_exit(*daemon, kLimitMs));
  const int prompt_row = expected.cursor_y;
  ASSERT_GE(prompt_row, 1);
  EXPECT_EQ(expected.lines[size_t(prompt_row - 1)], "line-200");
  open_showing(w, id, prompt_row);

  // Row by row the pane shows what the far side's terminal holds: text as long as its lines,
  // the cursor after the prompt. The screen holds only the loop and prompts by now, all ASCII,
  // so a line's bytes are its cells.
  std::vector<int> want(kRows, 0);
  for (size_t r = 0; r < expected.lines.size() && r < want.size(); ++r) {
    want[r] = int(expected.lines[r].size());
  }
  want[size_t(prompt_row)] = std::max(want[size_t(prompt_row)], expected.cursor_x + 1);
  std::optional<std::vector<int>> seen;
  EXPECT_TRUE(wait_until(
      [&] {
        seen = row_extents(w);
        return seen == want;
      },
      kLimitMs))
      << ::testing::PrintToString(seen.value_or(std::vector<int>{})) << "\n"
      << ::testing::PrintToString(want) << "\n"
      << ::testing::PrintToString(expected.lines);
}

}  // namespace
}  // namespace wexl::testing
