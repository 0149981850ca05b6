// Differential test: recorded output of real programs gives the same screen in the model as in
// tmux, an independent emulator, fed the same bytes in a detached session of the same size.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "screen_text.h"
#include "support/skip.h"
#include "support/temp_dir.h"

namespace wexl::term {
namespace {

namespace fs = std::filesystem;
using wexl::testing::read_file;

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command and answers its standard output, or nothing when it failed.
std::optional<std::string> run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

bool have_tmux() { return run("command -v tmux >/dev/null 2>&1").has_value(); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// What tmux shows after a pane has received the fixture's bytes.
struct TmuxView {
  std::vector<std::string> lines;
  std::vector<std::string> with_history;  // history lines, oldest first, then the screen
  std::string state;                      // cursor and modes, formatted as model_state() does
};

// A private tmux server on its own socket in a temporary directory, killed at the end.
class TmuxServer {
 public:
  explicit TmuxServer(const std::string& name)
      : tmux_(fmt::format("env TMUX_TMPDIR={} tmux -L {} -f /dev/null", quote(dir_.path().string()),
                          quote(fmt::format("wexl-term-{}-{}", ::getpid(), name)))) {}
  ~TmuxServer() { run(tmux_ + " kill-server >/dev/null 2>&1"); }

  // Resizes the session's window, and so its pane, and answers what the pane shows then.
  std::optional<TmuxView> resize(int cols, int rows) {
    if (!run(fmt::format("{} resize-window -t fx -x {} -y {}", tmux_, cols, rows))) {
      return std::nullopt;
    }
    return settled();
  }

  // Shows the file in a new detached session of the given size: output processing is off so
  // that the bytes reach tmux exactly as recorded.
  std::optional<TmuxView> show(const fs::path& file, int cols, int rows) {
    const std::string pane_cmd = fmt::format(
        "stty -opost -echo; cat {}; tmux wait-for -S shown; exec sleep 600", quote(file.string()));
    if (!run(fmt::format("{} new-session -d -s fx -x {} -y {} {}", tmux_, cols, rows,
                         quote(pane_cmd)))) {
      return std::nullopt;
    }
    if (!run(fmt::format("timeout 20 {} wait-for shown", tmux_))) return std::nullopt;
    return settled();
  }

 private:
  // The signal can overtake the last output bytes inside tmux: read until two reads agree.
  std::optional<TmuxView> settled() {
    auto view = capture();
    for (int i = 0; i < 40 && view; ++i) {
      ::usleep(50 * 1000);
      auto again = capture();
      if (again && again->lines == view->lines && again->with_history == view->with_history &&
          again->state == view->state) {
        break;
      }
      view = again;
    }
    return view;
  }

  std::optional<TmuxView> capture() {
    auto text = run(tmux_ + " capture-pane -p -t fx");
    auto all = run(tmux_ + " capture-pane -p -S - -t fx");
    auto state = run(tmux_ +
                     " display-message -p -t fx '#{pane_width}x#{pane_height} "
                     "cursor=#{cursor_y},#{cursor_x} alt=#{alternate_on} shown=#{cursor_flag} "
                     "ckm=#{keypad_cursor_flag} wrap=#{wrap_flag} insert=#{insert_flag}'");
    if (!text || !all || !state) return std::nullopt;
    while (!state->empty() && state->back() == '\n') state->pop_back();
    return TmuxView{split_lines(*text), split_lines(*all), *state};
  }

  testing::TempDir dir_;
  std::string tmux_;
};

std::string model_state(const Terminal& t) {
  const Modes& m = t.modes();
  return fmt::format("{}x{} cursor={},{} alt={:d} shown={:d} ckm={:d} wrap={:d} insert={:d}",
                     t.cols(), t.rows(), t.cursor().line, t.cursor().col, m.has(Mode::alt_screen),
                     m.has(Mode::show_cursor), m.has(Mode::cursor_keys), m.has(Mode::autowrap),
                     m.has(Mode::insert));
}

class TmuxDiff : public ::testing::TestWithParam<std::string> {};

TEST_P(TmuxDiff, SameScreenAsTmux) {
  if (!have_tmux()) WEXL_SKIP() << "tmux is not installed; the differential test needs it";
  const fs::path dir = WEXL_TERM_FIXTURES;
  const std::string name = GetParam();
  const fs::path bin = dir / (name + ".bin");
  int cols = 0, rows = 0;
  std::istringstream(read_file(dir / (name + ".size"))) >> cols >> rows;
  ASSERT_GT(cols, 0) << name;
  ASSERT_GT(rows, 0) << name;

  termtest::TestTerm model{uint16_t(cols), uint16_t(rows)};
  model.feed(read_file(bin));

  TmuxServer tmux(name);
  auto view = tmux.show(bin, cols, rows);
  ASSERT_TRUE(view) << "tmux did not show " << bin;
  ASSERT_EQ(view->lines.size(), size_t(rows)) << "tmux pane is not " << rows << " rows";
  EXPECT_EQ(termtest::screen_lines(model.term), view->lines) << name;
  EXPECT_EQ(model_state(model.term), view->state) << name;
  // Lines that scrolled off the top of the primary screen are kept as tmux keeps them.
  if (!model.term.modes().has(Mode::alt_screen)) {
    EXPECT_EQ(termtest::all_lines(model.term), view->with_history) << name;
  }
}

// After the program's output, the pane is resized as window layouts do: narrower and shorter,
// then wider and taller than at the start, then back. Lines are re-wrapped as tmux does.
class TmuxResizeDiff : public ::testing::TestWithParam<std::string> {};

TEST_P(TmuxResizeDiff, SameScreenAsTmuxAfterResizes) {
  if (!have_tmux()) WEXL_SKIP() << "tmux is not installed; the differential test needs it";
  const fs::path dir = WEXL_TERM_FIXTURES;
  const std::string name = GetParam();
  const fs::path bin = dir / (name + ".bin");
  int cols = 0, rows = 0;
  std::istringstream(read_file(dir / (name + ".size"))) >> cols >> rows;
  termtest::TestTerm model{uint16_t(cols), uint16_t(rows)};
  model.feed(read_file(bin));
  TmuxServer tmux(name);
  ASSERT_TRUE(tmux.show(bin, cols, rows)) << "tmux did not show " << bin;
  const std::pair<int, int> sizes[] = {
      {cols * 3 / 4, rows * 5 / 6}, {cols * 5 / 4, rows * 5 / 4}, {cols, rows}};
  for (auto [c, r] : sizes) {
    const std::string where = fmt::format("{} at {}x{}", name, c, r);
    model.term.resize(uint16_t(c), uint16_t(r));
    auto view = tmux.resize(c, r);
    ASSERT_TRUE(view) << where;
    EXPECT_EQ(termtest::screen_lines(model.term), view->lines) << where;
    EXPECT_EQ(model_state(model.term), view->state) << where;
    if (!model.term.modes().has(Mode::alt_screen)) {
      EXPECT_EQ(termtest::all_lines(model.term), view->with_history) << where;
    }
  }
}

// The same fixtures cut into chunks of every size from 1 to 13 bytes give the same screen,
// history, cursor and modes as one chunk.
TEST_P(TmuxDiff, ChunkedFeedMatchesOneChunk) {
  const fs::path dir = WEXL_TERM_FIXTURES;
  const std::string name = GetParam();
  const std::string bytes = read_file(dir / (name + ".bin"));
  int cols = 0, rows = 0;
  std::istringstream(read_file(dir / (name + ".size"))) >> cols >> rows;
  termtest::TestTerm whole{uint16_t(cols), uint16_t(rows)};
  whole.feed(bytes);
  for (size_t size = 1; size <= 13; ++size) {
    termtest::TestTerm chunked{uint16_t(cols), uint16_t(rows)};
    for (size_t at = 0; at < bytes.size(); at += size) {
      chunked.feed(std::string_view(bytes).substr(at, size));
    }
    EXPECT_EQ(termtest::all_lines(chunked.term), termtest::all_lines(whole.term)) << size;
    EXPECT_EQ(model_state(chunked.term), model_state(whole.term)) << size;
    EXPECT_EQ(chunked.replies, whole.replies) << size;
  }
}

std::string fixture_test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TmuxDiff,
                         ::testing::Values("ls", "top-batch", "wrap", "vim", "less", "top"),
                         fixture_test_name);

// Not vim, whose alternate screen tmux cuts but keeps the cut cells of, to show them again
// when it widens (vim redraws on a resize anyway); nor top, whose rows tmux re-wraps up to
// the last cell ever written, erased ones included, where the model stops at the last
// non-blank cell.
INSTANTIATE_TEST_SUITE_P(Fixtures, TmuxResizeDiff,
                         ::testing::Values("ls", "top-batch", "wrap", "less"), fixture_test_name);

}  // namespace
}  // namespace wexl::term
