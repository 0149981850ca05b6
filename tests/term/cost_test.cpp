// Short sequences that ask for a lot (huge counts, resets, screen switches) cost the model at
// most a line or a screen each, counted in cells written rather than timed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "screen_text.h"

namespace wexl::term {
namespace {

constexpr uint16_t kCols = 500;
constexpr uint16_t kRows = 200;
constexpr uint64_t kScreen = uint64_t(kCols) * kRows;

struct CostCase {
  const char* name;
  std::string setup;  // fed before counting
  std::string unit;   // fed `count` times
  size_t count;
  // Cells each unit may write: this many screens plus this many lines.
  uint64_t screens;
  uint64_t lines;
};

// clang-format off
const CostCase kCostCases[] = {
    // 18 KB of repeats once rewrote the screen 2000 times over.
    {"repeat", "", "x\x1b[65535b", 2000, 0, 3},
    // 2 KB of resets once made two fresh screens each.
    {"full reset", "", "\x1b" "c", 1000, 2, 2},
    {"insert lines", "\x1b[H", "\x1b[65535L", 30, 1, 3},
    {"delete lines", "\x1b[H", "\x1b[65535M", 30, 1, 3},
    {"insert lines in a region", "\x1b[5;150r\x1b[6H", "\x1b[65535L", 30, 1, 3},
    {"scroll up", "", "\x1b[65535S", 30, 1, 3},
    {"scroll down", "", "\x1b[65535T", 30, 1, 3},
    {"alternate screen toggles", "", "\x1b[?1049h\x1b[?1049l", 30, 1, 1},
    {"alternate screen toggles, 1047", "", "\x1b[?1047h\x1b[?1047l", 30, 1, 1},
    {"erase display", "", "\x1b[2J", 30, 1, 1},
    {"erase below", "\x1b[H", "\x1b[J", 30, 1, 1},
    {"erase saved lines", "", "\x1b[3J", 30, 0, 1},
    {"screen alignment", "", "\x1b#8", 30, 1, 1},
    {"insert characters", "\x1b[H", "\x1b[65535@", 1000, 0, 1},
    {"delete characters", "\x1b[H", "\x1b[65535P", 1000, 0, 1},
    {"erase characters", "\x1b[H", "\x1b[65535X", 1000, 0, 1},
    {"tabs", "\x1b[H", "\x1b[65535I\x1b[65535Z", 1000, 0, 1},
};
// clang-format on

constexpr size_t kHistory = 1000;

// A 500x200 model with a full history, as a busy pane has.
void fill(termtest::TestTerm& t) {
  std::string history;
  for (size_t i = 0; i < kHistory + kRows; ++i) history += fmt::format("history line {}\r\n", i);
  t.feed(history);
}

TEST(Cost, ExpensiveSequencesAreBoundedByTheScreen) {
  for (const CostCase& c : kCostCases) {
    std::string data;
    for (size_t i = 0; i < c.count; ++i) data += c.unit;
    for (size_t chunk : {data.size(), size_t(1)}) {
      const std::string where = fmt::format("{} (chunks of {})", c.name, chunk);
      termtest::TestTerm t(kCols, kRows, kHistory);
      fill(t);
      t.feed(c.setup);
      const WorkCount before = t.term.work();
      for (size_t at = 0; at < data.size(); at += chunk) {
        t.feed(std::string_view(data).substr(at, chunk));
      }
      const WorkCount after = t.term.work();
      // What was there may be dropped once: history and screen rows moved, the screen cleared.
      const uint64_t once = kHistory + kRows + kScreen;
      const uint64_t budget = c.count * (c.screens * kScreen + c.lines * kCols) + once;
      EXPECT_LE(after.cells - before.cells, budget) << where;
      // The screens are reused: rows are made only for lines that go into the history.
      EXPECT_LE(after.rows_made - before.rows_made, 2u * kRows) << where;
    }
  }
}

// The bound holds because the work is cut short, not because the sequence is ignored.
TEST(Cost, BoundedSequencesStillDoTheirWork) {
  termtest::TestTerm t(kCols, kRows, kHistory);
  fill(t);
  t.feed("\x1b[Hx\x1b[65535b");
  EXPECT_EQ(termtest::row_text(t.term, 0), std::string(kCols, 'x'));
  t.feed(
      "\x1b"
      "c");
  EXPECT_EQ(t.term.history_size(), 0u);
  EXPECT_EQ(t.text(), "");
  t.feed("a\r\nb\x1b[H\x1b[65535L");
  EXPECT_EQ(t.text(), "");
  t.feed("c\x1b[?1049hd\x1b[?1049l");
  EXPECT_EQ(t.text(), "c");
}

}  // namespace
}  // namespace wexl::term
