// The history keeps every line that leaves the screen exactly, in far less memory than the
// screen's rows: read back, scrolled into view or re-wrapped, a line is what it was.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "screen_text.h"

namespace wexl::term {
namespace {

using termtest::TestTerm;

// Rows that stress what the history keeps: colours, attributes and coloured blanks, wide
// characters whole and cut, characters of every length, blanks inside and at the end.
// clang-format off
const char* const kRows[] = {
    "plain ascii text",
    "",
    "   leading blanks and trailing ones   ",
    "\x1b[31mred\x1b[0m then \x1b[1;44mbold on blue\x1b[0m then \x1b[7minverse\x1b[0m",
    "\x1b[38;5;200mindexed\x1b[38;2;1;2;3m direct \x1b[48;2;250;0;0m bg \x1b[0m",
    "\x1b[42m",  // a coloured blank line (the pen's background fills the erased line)
    "\x1b[43mtext\x1b[K\x1b[0m",  // coloured blanks to the end of the row
    "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf end",
    "\x1b[1m\xe4\xb8\xad\x1b[0m\xe6\x96\x87\x1b[2Gx\x1b[5Gy",  // wide halves overwritten
    "0123456789012345678901234567890123456789",  // wraps at 30 columns
    "abcdefghijklmnopqrstuvwxyz012\xe4\xb8\xad",  // a wide character wraps with a gap
};
// clang-format on

void expect_same_row(const Row& got, const Row& want, const std::string& where) {
  ASSERT_EQ(got.cells.size(), want.cells.size()) << where;
  EXPECT_EQ(got.wrapped, want.wrapped) << where;
  EXPECT_EQ(got.wide_gap, want.wide_gap) << where;
  for (size_t c = 0; c < want.cells.size(); ++c) {
    EXPECT_EQ(got.cells[c], want.cells[c]) << where << " col " << c;
  }
}

TEST(History, LinesComeBackExactlyAsTheyLeftTheScreen) {
  TestTerm t(30, 24);
  for (const char* row : kRows) t.feed(fmt::format("\x1b[0m\r\n\x1b[2K{}", row));
  t.feed("\x1b[0m");
  std::vector<Row> shown;
  for (int l = 0; l < t.term.rows(); ++l) shown.push_back(t.term.line(l));
  // The whole screen goes into the history.
  t.feed(fmt::format("\x1b[{}H{}", t.term.rows(), std::string(t.term.rows(), '\n')));
  ASSERT_EQ(t.term.history_size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    const int l = int(i) - int(shown.size());
    expect_same_row(t.term.line(l), shown[i], fmt::format("history line {}", l));
  }
  // The view scrolled back shows the same cells.
  t.term.set_display_offset(shown.size());
  for (int r = 0; r < t.term.rows(); ++r) {
    Row viewed{std::vector<Cell>(t.term.visible_row(r).begin(), t.term.visible_row(r).end())};
    viewed.wrapped = shown[size_t(r)].wrapped;
    viewed.wide_gap = shown[size_t(r)].wide_gap;
    expect_same_row(viewed, shown[size_t(r)], fmt::format("view row {}", r));
  }
}

// A history line is re-wrapped only when a change of width needs it; either way it reads the
// same as a model that took the output at the new width.
TEST(History, ResizingKeepsEveryLineOfTheHistory) {
  std::string out;
  for (int i = 0; i < 300; ++i) {
    out += fmt::format("\x1b[3{}m{:03} {}\x1b[0m{}\r\n", i % 8, i, std::string(size_t(i % 70), '.'),
                       i % 5 == 0 ? " \xe4\xb8\xad\xe6\x96\x87" : "");
  }
  for (uint16_t cols : {20, 37, 80, 120}) {
    TestTerm resized(50, 10, 1000);
    resized.feed(out);
    resized.term.resize(cols, 10);
    TestTerm direct(cols, 10, 1000);
    direct.feed(out);
    EXPECT_EQ(termtest::all_lines(resized.term), termtest::all_lines(direct.term)) << cols;
  }
}

// 10,000 lines of 100 characters cost about their text: far below the 16 bytes a cell of the
// screen's rows costs.
TEST(History, TenThousandLinesOfAHundredCharactersCostAboutTheirText) {
  constexpr size_t kLines = 10000;
  TestTerm t(126, 42, kLines);
  auto line = [](size_t i) {
    std::string text = fmt::format("{:06} ", i);
    while (text.size() < 100) text += char('a' + (text.size() + i) % 26);
    return text;
  };
  std::string out;
  for (size_t i = 0; i < kLines + 42; ++i) out += line(i) + "\r\n";
  t.feed(out);
  ASSERT_EQ(t.term.history_size(), kLines);
  EXPECT_LE(t.term.history_bytes(), kLines * 160);
  // The oldest line kept is the second: the screen holds the last 41 and an empty one.
  t.term.set_display_offset(kLines);
  EXPECT_EQ(termtest::row_text(t.term, 0), line(1));
  EXPECT_EQ(termtest::row_text(t.term, 41), line(42));
}

}  // namespace
}  // namespace wexl::term
