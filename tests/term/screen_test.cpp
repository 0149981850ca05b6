// Scrollback, the display offset, resizing and the alternate screen.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "screen_text.h"
#include "term/terminal.h"

namespace wexl::term {
namespace {

using termtest::row_text;
using termtest::screen_lines;
using termtest::TestTerm;

std::string numbered_lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += fmt::format("line {}\r\n", i);
  return out;
}

TEST(Scrollback, LinesLeavingTheTopAreKeptUpToTheLimit) {
  TestTerm t(20, 4, 10000);
  t.feed(numbered_lines(1, 10));  // cursor ends on an empty last line
  EXPECT_EQ(t.term.history_size(), 7u);
  EXPECT_EQ(row_text(t.term, 0), "line 8");
  EXPECT_EQ(t.term.line(-1).cells[5].ch, U'7');
  EXPECT_EQ(t.term.line(-7).cells[5].ch, U'1');

  TestTerm small(20, 4, 5);
  small.feed(numbered_lines(1, 100));
  EXPECT_EQ(small.term.history_size(), 5u);
  EXPECT_EQ(row_text(small.term, 0), "line 98");
  small.term.set_display_offset(5);
  EXPECT_EQ(screen_lines(small.term),
            (std::vector<std::string>{"line 93", "line 94", "line 95", "line 96"}));
}

TEST(Scrollback, TenThousandLinesByDefault) {
  Terminal term(10, 2);
  Parser parser;
  parser.advance(term, numbered_lines(1, 10050));
  EXPECT_EQ(term.history_size(), 10000u);
  term.set_display_offset(1u << 20);
  EXPECT_EQ(term.display_offset(), 10000u);
  EXPECT_EQ(termtest::row_text(term, 0), "line 50");
}

TEST(Scrollback, DisplayOffsetMovesTheViewAndStaysOnItsLines) {
  TestTerm t(20, 3);
  t.feed(numbered_lines(1, 9));  // history: lines 1..7; screen: 8, 9, empty
  EXPECT_EQ(t.term.display_offset(), 0u);
  t.term.scroll_display(2);
  EXPECT_EQ(screen_lines(t.term), (std::vector<std::string>{"line 6", "line 7", "line 8"}));
  t.term.scroll_display(-1);
  EXPECT_EQ(t.term.display_offset(), 1u);
  t.term.scroll_display(100);
  EXPECT_EQ(t.term.display_offset(), 7u);
  EXPECT_EQ(row_text(t.term, 0), "line 1");
  t.term.scroll_display(-100);
  EXPECT_EQ(t.term.display_offset(), 0u);

  // While the user reads history, new output does not move what is shown.
  t.term.set_display_offset(3);
  EXPECT_EQ(row_text(t.term, 0), "line 5");
  t.feed(numbered_lines(10, 11));
  EXPECT_EQ(t.term.display_offset(), 5u);
  EXPECT_EQ(row_text(t.term, 0), "line 5");
}

TEST(Scrollback, OnlyScrollsFromTheTopLineReachHistory) {
  TestTerm t(20, 4);
  t.feed("a\r\nb\r\nc\r\nd");
  t.feed("\x1b[2;4r\x1b[4H\n\n");  // region below the top: nothing into history
  EXPECT_EQ(t.term.history_size(), 0u);
  EXPECT_EQ(screen_lines(t.term), (std::vector<std::string>{"a", "d", "", ""}));
  t.feed("\x1b[1;2r\x1b[2H\n");  // region at the top: its top line goes into history
  EXPECT_EQ(t.term.history_size(), 1u);
  EXPECT_EQ(row_text(t.term, 0), "d");
  t.feed("\x1b[r\x1b[H\x1b[M");  // deleting lines never feeds history
  EXPECT_EQ(t.term.history_size(), 1u);
  t.feed("\x1b[2S");  // scroll up of the whole screen does
  EXPECT_EQ(t.term.history_size(), 3u);
}

TEST(Scrollback, EraseSavedLinesClearsHistoryAndOffset) {
  TestTerm t(20, 3);
  t.feed(numbered_lines(1, 9));
  t.term.set_display_offset(4);
  t.feed("\x1b[3J");
  EXPECT_EQ(t.term.history_size(), 0u);
  EXPECT_EQ(t.term.display_offset(), 0u);
  EXPECT_EQ(screen_lines(t.term), (std::vector<std::string>{"line 8", "line 9", ""}));
  t.feed(numbered_lines(10, 12));  // history grows again after a clear
  EXPECT_EQ(t.term.history_size(), 3u);
  EXPECT_EQ(t.term.line(-3).cells[5].ch, U'8');
}

TEST(Resize, ShrinkingPushesLinesAboveTheCursorIntoHistory) {
  TestTerm t(20, 6);
  t.feed("1\r\n2\r\n3\r\n4");  // cursor on line 3; lines 4 and 5 empty
  t.term.resize(20, 3);
  EXPECT_EQ(screen_lines(t.term), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(t.term.cursor(), (Point{2, 1}));
  EXPECT_EQ(t.term.history_size(), 1u);
  // Growing brings them back from history before adding blank lines.
  t.term.resize(20, 6);
  EXPECT_EQ(screen_lines(t.term), (std::vector<std::string>{"1", "2", "3", "4", "", ""}));
  EXPECT_EQ(t.term.cursor(), (Point{3, 1}));
  EXPECT_EQ(t.term.history_size(), 0u);
}

TEST(Resize, AlternateScreenColumnsAreCutOrPaddedAndTheCursorClamped) {
  TestTerm t(10, 3);
  t.feed("\x1b[?1049h0123456789\x1b[2;9Hx");
  t.term.resize(5, 3);
  EXPECT_EQ(row_text(t.term, 0), "01234");
  EXPECT_EQ(t.term.cursor(), (Point{1, 4}));
  t.term.resize(12, 3);
  EXPECT_EQ(row_text(t.term, 0), "01234");
  EXPECT_EQ(t.term.visible_row(0).size(), 12u);
  t.feed("ab");  // the cursor writes where it was clamped to
  EXPECT_EQ(row_text(t.term, 1), "    ab");
  EXPECT_EQ(t.term.rows(), 3);
  EXPECT_EQ(t.term.cols(), 12);
}

TEST(Resize, ScrollRegionResetsAndOutputFollowsTheNewSize) {
  TestTerm t(10, 5);
  t.feed("\x1b[2;3r");
  t.term.resize(8, 4);
  t.feed("\x1b[4H1\r\n2");  // with the region gone, the last line scrolls the whole screen
  EXPECT_EQ(screen_lines(t.term), (std::vector<std::string>{"", "", "1", "2"}));
  t.feed("\x1b[18t");
  EXPECT_EQ(t.replies, "\x1b[8;4;8t");
}

TEST(Resize, DisplayOffsetIsKeptWithinTheHistory) {
  TestTerm t(10, 3);
  t.feed(numbered_lines(1, 5));
  t.term.set_display_offset(3);
  t.term.resize(10, 6);  // all three history lines come back onto the screen
  EXPECT_EQ(t.term.history_size(), 0u);
  EXPECT_EQ(t.term.display_offset(), 0u);
}

TEST(AltScreen, SwitchesAwayAndBackWithoutTouchingThePrimaryScreen) {
  TestTerm t(10, 3);
  t.feed(numbered_lines(1, 5) + "prompt");
  t.term.set_display_offset(2);
  t.feed("\x1b[?1049h");
  EXPECT_TRUE(t.term.modes().has(Mode::alt_screen));
  EXPECT_EQ(t.text(), "");
  EXPECT_EQ(t.term.display_offset(), 0u);
  EXPECT_EQ(t.term.history_size(), 0u);
  t.feed("\x1b[Hfull\r\nscreen\r\n\r\n\r\nscrolled");
  EXPECT_EQ(t.term.history_size(), 0u);  // the alternate screen has no history
  EXPECT_EQ(t.text(), "\n\nscrolled");
  t.term.scroll_display(5);
  EXPECT_EQ(t.term.display_offset(), 0u);
  t.feed("\x1b[?1049l");
  EXPECT_FALSE(t.term.modes().has(Mode::alt_screen));
  EXPECT_EQ(t.text(), "line 4\nline 5\nprompt");
  EXPECT_EQ(t.term.cursor(), (Point{2, 6}));  // restored by 1049
  EXPECT_EQ(t.term.history_size(), 3u);
  EXPECT_EQ(t.term.display_offset(), 0u);
}

TEST(AltScreen, ModesFortySevenAndTenFortySeven) {
  TestTerm t(10, 3);
  t.feed("main\x1b[?47hx");
  EXPECT_EQ(t.text(), "    x");  // 47 keeps the cursor and does not clear
  t.feed("\x1b[?47l");
  EXPECT_EQ(t.text(), "main");
  t.feed("\x1b[?47h");
  EXPECT_EQ(t.text(), "    x");  // the alternate screen kept its content
  t.feed("\x1b[?1047l\x1b[?1047h");
  EXPECT_EQ(t.text(), "");  // 1047 clears it on leaving
  t.feed("\x1b[?1047l");
}

TEST(AltScreen, ResizeWhileShownKeepsTheSavedPrimaryCursor) {
  TestTerm t(20, 6);
  t.feed("1\r\n2\r\n3\r\n4\r\n5\r\nsh$ ");
  t.feed("\x1b[?1049h\x1b[Hvi");
  t.term.resize(20, 3);
  EXPECT_EQ(row_text(t.term, 0), "vi");
  t.feed("\x1b[?1049l");
  EXPECT_EQ(screen_lines(t.term), (std::vector<std::string>{"4", "5", "sh$"}));
  EXPECT_EQ(t.term.cursor(), (Point{2, 4}));
}

TEST(AltScreen, FullResetReturnsToAnEmptyPrimaryScreen) {
  TestTerm t(10, 3);
  t.feed(numbered_lines(1, 6) +
         "\x1b[?1049h\x1b[?2004halt\x1b"
         "c");
  EXPECT_FALSE(t.term.modes().has(Mode::alt_screen));
  EXPECT_FALSE(t.term.modes().has(Mode::bracketed_paste));
  EXPECT_EQ(t.term.history_size(), 0u);
  EXPECT_EQ(t.text(), "");
}

}  // namespace
}  // namespace wexl::term
