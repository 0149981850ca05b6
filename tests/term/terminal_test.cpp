// Byte sequences in, screen text, cursor and cell styles out.
#include "term/terminal.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "screen_text.h"

namespace wexl::term {
namespace {

using termtest::TestTerm;

// One screen case, expected on a 10 x 4 terminal.
struct ScreenCase {
  std::string name;
  std::string input;
  std::string screen;  // rows joined with '\n', trailing blanks and empty rows removed
  // The expected cursor as {line, col}, both zero-based.
  Point cursor;
};

// All on a 10 x 4 terminal.
// clang-format off
const ScreenCase kScreenCases[] = {
    {"plain text", "hello", "hello", {0, 5}},
    {"CR LF", "ab\r\ncd", "ab\ncd", {1, 2}},
    {"LF keeps the column", "ab\ncd", "ab\n  cd", {1, 4}},
    {"backspace overwrites", "abc\b\bX", "aXc", {0, 2}},
    {"backspace stops at column 0", "\b\ba", "a", {0, 1}},
    {"tab stops every 8", "a\tb", "a       b", {0, 9}},
    {"tab stops at the last column", "\t\t\tz", "         z", {0, 9}},
    {"clear tab stop and set one", "\x1b[3g\x1b[4G\x1bH\r\tx", "   x", {0, 4}},
    {"back tab", "\x1b[10G\x1b[Zx", "        x", {0, 9}},
    {"autowrap", "0123456789ab", "0123456789\nab", {1, 2}},
    {"wrap is pending at the last column", "0123456789", "0123456789", {0, 9}},
    {"CR cancels the pending wrap", "0123456789\rX", "X123456789", {0, 1}},
    {"no autowrap overwrites the last column", "\x1b[?7l0123456789ab", "012345678b", {0, 9}},
    {"scrolls at the bottom", "1\r\n2\r\n3\r\n4\r\n5", "2\n3\n4\n5", {3, 1}},
    {"cursor position", "\x1b[2;3Hx", "\n  x", {1, 3}},
    {"cursor position defaults", "ab\x1b[Hx", "xb", {0, 1}},
    {"cursor position is clamped", "\x1b[99;99Hx", "\n\n\n         x", {3, 9}},
    {"relative moves", "\x1b[3;5H\x1b[A\x1b[2D\x1b[C\x1b[Bx", "\n\n   x", {2, 4}},
    {"next and previous line", "ab\x1b[2Ex\x1b[Fy", "ab\ny\nx", {1, 1}},
    {"column and line absolute", "\x1b[3d\x1b[4Gx\x1b[2`y", "\n\n y x", {2, 2}},
    {"relative column and line", "\x1b[2a\x1b[2ex", "\n\n  x", {2, 3}},
    {"erase to end of line", "abcdef\x1b[3D\x1b[K", "abc", {0, 3}},
    {"erase to start of line", "abcdef\x1b[3D\x1b[1K", "    ef", {0, 3}},
    {"erase whole line", "abcdef\x1b[2K", "", {0, 6}},
    {"erase below", "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[J", "aaa\nb", {1, 1}},
    {"erase above", "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[1J", "\n  b\nccc", {1, 1}},
    {"erase all", "aaa\r\nbbb\x1b[2J", "", {1, 3}},
    {"erase characters", "abcdef\x1b[1G\x1b[2X", "  cdef", {0, 0}},
    {"insert characters", "abcdef\x1b[1G\x1b[2@", "  abcdef", {0, 0}},
    {"insert pushes off the end", "0123456789\x1b[1G\x1b[3@", "   0123456", {0, 0}},
    {"delete characters", "abcdef\x1b[2G\x1b[2P", "adef", {0, 1}},
    {"insert mode", "abc\x1b[1G\x1b[4hXY\x1b[4lZ", "XYZbc", {0, 3}},
    {"insert lines", "1\r\n2\r\n3\x1b[2H\x1b[L", "1\n\n2\n3", {1, 0}},
    {"delete lines", "1\r\n2\r\n3\r\n4\x1b[2H\x1b[2M", "1\n4", {1, 0}},
    {"scroll up and down", "1\r\n2\r\n3\r\n4\x1b[S", "2\n3\n4", {3, 1}},
    {"scroll down", "1\r\n2\x1b[2T", "\n\n1\n2", {1, 1}},
    {"reverse index at the top scrolls down", "1\r\n2\x1b[H\x1bMx", "x\n1\n2", {0, 1}},
    {"index and next line", "a\x1b" "Db\x1b" "Ec", "a\n b\nc", {2, 1}},
    {"scroll region", "1\r\n2\r\n3\r\n4\x1b[2;3r\x1b[3H\n\nx", "1\n\nx\n4", {2, 1}},
    {"region keeps lines outside", "1\r\n2\r\n3\r\n4\x1b[1;2r\x1b[2H\nx", "2\nx\n3\n4", {1, 1}},
    {"insert line in region", "1\r\n2\r\n3\r\n4\x1b[1;3r\x1b[1H\x1b[L", "\n1\n2\n4", {0, 0}},
    {"origin mode", "\x1b[2;3r\x1b[?6h\x1b[Hx\x1b[9;1Hy", "\nx\ny", {2, 1}},
    {"save and restore cursor", "ab\x1b" "7\x1b[3;3Hx\x1b" "8y", "aby\n\n  x", {0, 3}},
    {"save and restore with CSI s / u", "ab\x1b[s\x1b[3;3Hx\x1b[uy", "aby\n\n  x", {0, 3}},
    {"repeat", "a\x1b[3b", "aaaa", {0, 4}},
    {"DEC line drawing", "\x1b(0lqk\x1b(Bq", "\u250C\u2500\u2510q", {0, 4}},
    {"shift out to G1", "\x1b)0q\x0eq\x0fq", "q\u2500q", {0, 3}},
    {"screen alignment", "\x1b#8", "EEEEEEEEEE\nEEEEEEEEEE\nEEEEEEEEEE\nEEEEEEEEEE", {0, 0}},
    {"reset", "abc\x1b[31m\x1b" "c", "", {0, 0}},
    {"soft reset keeps the screen", "abc\x1b[?6h\x1b[!px", "xbc", {0, 1}},
    {"newline mode", "\x1b[20hab\ncd", "ab\ncd", {1, 2}},
    {"unknown sequences are ignored", "a\x1b[5 qb\x1b[>4;1mc\x1b[?1u", "abc", {0, 3}},
    {"invalid UTF-8 shows U+FFFD", "a\xffz", "a\uFFFDz", {0, 3}},
    // wide characters
    {"wide character takes two cells", "\xe4\xb8\xad" "a", "\u4E2Da", {0, 3}},
    {"wide character wraps early", "012345678\xe4\xb8\xad", "012345678\n\u4E2D", {1, 2}},
    {"overwriting a half clears the other", "\xe4\xb8\xad\xe6\x96\x87\x1b[2Gx", " x\u6587", {0, 2}},
    {"overwriting the left half", "\xe4\xb8\xad\x1b[1Gx", "x", {0, 1}},
    {"erasing half a wide character", "\xe4\xb8\xad" "ab\x1b[2G\x1b[1K", "  ab", {0, 1}},
    {"deleting into a wide character", "a\xe4\xb8\xad" "b\x1b[1G\x1b[2P", " b", {0, 0}},
    {"combining marks are not kept", "e\xcc\x81x", "ex", {0, 2}},
    {"emoji are wide", "\xf0\x9f\x98\x80x", "\U0001F600x", {0, 3}},
};
// clang-format on

TEST(Terminal, ScreenAndCursorFromBytes) {
  // For example "\t\t\tz" goes to column 8, then to the last column 9, where the third tab stays;
  // z lands on 9 and the cursor stays there with the wrap pending.
  for (const ScreenCase& c : kScreenCases) {
    TestTerm t(10, 4);
    t.feed(c.input);
    EXPECT_EQ(t.text(), c.screen) << c.name;
    EXPECT_EQ(t.term.cursor(), c.cursor)
        << c.name << ": cursor " << t.term.cursor().line << "," << t.term.cursor().col;
  }
}

// Splits every input at each first cut and at every third byte after it, so escape and UTF-8
// sequences break mid-way. ASSERT stops at the first split that differs instead of flooding the
// output.
TEST(Terminal, ChunkBoundariesAnywhereGiveTheSameScreen) {
  for (const ScreenCase& c : kScreenCases) {
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
      for (size_t cut2 = cut; cut2 < c.input.size(); cut2 += 3) {
        TestTerm t(10, 4);
        t.feed(c.input.substr(0, cut));
        t.feed(c.input.substr(cut, cut2 - cut));
        t.feed(c.input.substr(cut2));
        ASSERT_EQ(t.text(), c.screen) << c.name << " cut at " << cut << " and " << cut2;
        ASSERT_EQ(t.term.cursor(), c.cursor) << c.name << " cut at " << cut << " and " << cut2;
      }
    }
  }
}

// The bold pen applies to the wide cell, column 1 becomes its spacer, and column 2 stays plain.
TEST(Terminal, WideCharacterCells) {
  TestTerm t(10, 2);
  t.feed("\x1b[1m\xe4\xb8\xad");
  auto row = t.term.visible_row(0);
  EXPECT_EQ(row[0].ch, U'\u4E2D');
  EXPECT_TRUE(row[0].wide());
  EXPECT_TRUE(row[0].bold());
  EXPECT_TRUE(row[1].wide_spacer());
  EXPECT_FALSE(row[2].wide() || row[2].wide_spacer());
  // A wide character cut by a narrower alternate screen goes whole.
  t.feed("\x1b[?1047h\x1b[1;1H\xe4\xb8\xad\x1b[1;9H\xe6\x96\x87");
  // Narrowing to 9 columns leaves only the left half of the character at columns 8–9, so the whole
  // character goes and column 8 becomes a default Cell.
  t.term.resize(9, 2);
  EXPECT_EQ(termtest::row_text(t.term, 0), "\u4E2D");
  EXPECT_EQ(t.term.visible_row(0)[8], Cell{});
}

struct StyleCase {
  std::string sgr;  // parameters of ESC [ ... m, applied on a fresh pen
  Color fg;
  Color bg;
  // A bit set of kBold and kInverse.
  uint8_t flags;
};

TEST(Terminal, SgrColoursAndAttributes) {
  // 22 clears bold and 27 clears inverse; 39 and 49 restore the default colours, and 0 restores
  // everything. Colon forms take an optional colour space, and a component of 300 becomes 255.
  // "38;5" sets nothing, and "38;7;1" uses up the 1, so bold stays off. Unkept attributes such as
  // 4, 3 and 5 are accepted without flags, while 1 still sets bold; "4:3" is taken as one group.
  const StyleCase cases[] = {
      {"31", Color::named(NamedColor::red), kDefaultBg, 0},
      {"97;104", Color::named(NamedColor::bright_white), Color::named(NamedColor::bright_blue), 0},
      {"1;7", kDefaultFg, kDefaultBg, kBold | kInverse},
      {"1;7;22", kDefaultFg, kDefaultBg, kInverse},
      {"1;7;27", kDefaultFg, kDefaultBg, kBold},
      {"31;44;39;49", kDefaultFg, kDefaultBg, 0},
      {"1;31;0", kDefaultFg, kDefaultBg, 0},
      {"", kDefaultFg, kDefaultBg, 0},
      {"38;5;196", Color::indexed(196), kDefaultBg, 0},
      {"48;5;16;1", kDefaultFg, Color::indexed(16), kBold},
      {"38;2;10;20;30;48;2;1;2;3", Color::rgb(10, 20, 30), Color::rgb(1, 2, 3), 0},
      {"38:5:196", Color::indexed(196), kDefaultBg, 0},
      {"38:2::10:20:30;1", Color::rgb(10, 20, 30), kDefaultBg, kBold},
      {"38:2:0:10:20:30", Color::rgb(10, 20, 30), kDefaultBg, 0},
      {"48:2:10:20:30", kDefaultFg, Color::rgb(10, 20, 30), 0},  // without the colour space
      {"38;2;300;20;30", Color::rgb(255, 20, 30), kDefaultBg, 0},
      {"38;5", kDefaultFg, kDefaultBg, 0},  // incomplete: nothing
      {"38;2;1;2;1", Color::rgb(1, 2, 1), kDefaultBg, 0},
      {"38;7;1", kDefaultFg, kDefaultBg, 0},             // unknown form uses up the rest
      {"4;3;5;8;9;2;1", kDefaultFg, kDefaultBg, kBold},  // attributes not kept are accepted
      {"4:3;1", kDefaultFg, kDefaultBg, kBold},
  };
  // Each case writes one x under the pen on a fresh terminal and reads cell 0.
  for (const StyleCase& c : cases) {
    TestTerm t(10, 2);
    t.feed(fmt::format("\x1b[{}mx", c.sgr));
    const Cell& cell = t.term.visible_row(0)[0];
    EXPECT_EQ(cell.fg, c.fg) << c.sgr;
    EXPECT_EQ(cell.bg, c.bg) << c.sgr;
    EXPECT_EQ(cell.flags, c.flags) << c.sgr;
  }
}

// "ab" leaves the cursor at column 2, and ESC [ K then blanks columns 2–3 with the green
// background but the default foreground and no flags.
TEST(Terminal, ErasingUsesThePenBackgroundOnly) {
  TestTerm t(4, 2);
  t.feed("ab\x1b[1;7;31;42m\x1b[K");
  const Cell& erased = t.term.visible_row(0)[3];
  EXPECT_EQ(erased.ch, U' ');
  EXPECT_EQ(erased.bg, Color::named(NamedColor::green));
  EXPECT_EQ(erased.fg, kDefaultFg);
  EXPECT_EQ(erased.flags, 0);
  // New lines scrolled in take the background as well.
  t.feed("\r\n\r\n");
  // Two CR LF on two rows scroll once, and the blank row brought in at the bottom takes the pen's
  // green.
  EXPECT_EQ(t.term.visible_row(1)[0].bg, Color::named(NamedColor::green));
}

// Every cell of a run of text, of an erased stretch and of a line scrolled in carries the whole
// pen: character, both colours and the attributes (the runs are written as blocks).
TEST(Terminal, RunsAndErasedStretchesCarryThePenInEveryCell) {
  const Color red = Color::named(NamedColor::red), green = Color::named(NamedColor::green);
  const Color rgb = Color::rgb(1, 2, 3);
  TestTerm t(12, 3);
  // Twelve letters fill the width exactly, so the wrap stays pending and no second row is written.
  t.feed("\x1b[1;7;31;42mabcdefghijkl\x1b[0m");
  for (int col = 0; col < 12; ++col) {
    const Cell& cell = t.term.visible_row(0)[size_t(col)];
    EXPECT_EQ(cell.ch, char32_t(U'a' + col)) << col;
    EXPECT_EQ(cell.fg, red) << col;
    EXPECT_EQ(cell.bg, green) << col;
    EXPECT_EQ(cell.flags, kBold | kInverse) << col;
  }
  // The CR cancels the pending wrap. x and y take the RGB pen, and the erase from column 2 fills
  // with the pen background only.
  t.feed("\r\n\x1b[38;2;9;9;9;48;2;1;2;3mxy\x1b[K");
  for (int col = 0; col < 12; ++col) {
    const Cell& cell = t.term.visible_row(1)[size_t(col)];
    EXPECT_EQ(cell.ch, col == 0 ? U'x' : col == 1 ? U'y' : U' ') << col;
    EXPECT_EQ(cell.fg, col < 2 ? Color::rgb(9, 9, 9) : kDefaultFg) << col;
    EXPECT_EQ(cell.bg, rgb) << col;
    EXPECT_EQ(cell.flags, 0) << col;
  }
  // Scrolled in under the same pen, and then under the default one.
  t.feed("\r\n\r\n");
  // After the scroll, row 2 is blank under the RGB background, with the default foreground and no
  // flags.
  for (int col = 0; col < 12; ++col)
    EXPECT_EQ(t.term.visible_row(2)[size_t(col)], (Cell{U' ', kDefaultFg, rgb, 0})) << col;
  // With the default pen, three more line feeds push all three old rows out, so every cell must
  // equal Cell{}.
  t.feed("\x1b[0m\r\n\r\n\r\n");
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 12; ++col) {
      EXPECT_EQ(t.term.visible_row(row)[size_t(col)], Cell{}) << row << "," << col;
    }
  }
}

// A repeat stops at the end of the line, whatever its count.
TEST(Terminal, RepeatStopsAtTheEndOfTheLine) {
  // One repeat case: input, expected screen and expected cursor.
  struct RepeatCase {
    std::string input;
    std::string screen;
    Point cursor;
  };
  // In the insert case, y at column 2 and five repeats insert six cells, pushing z from column 4
  // past column 9. One wide character repeated fills columns 0–9 with five copies. After "abcdefg"
  // and a wide character at columns 7–8, only column 9 is left, too narrow for another.
  const RepeatCase cases[] = {
      {"x\x1b[65535b", "xxxxxxxxxx", {0, 9}},
      {"ab\x1b[3b", "abbbb", {0, 5}},
      {"ab\x1b[b", "abb", {0, 3}},
      {"\x1b[1;5Hy\x1b[65535b", "    yyyyyy", {0, 9}},
      {"\x1b[4h\x1b[1;5Hz\r\x1b[1;3Hy\x1b[5b", "  yyyyyy", {0, 8}},  // insert: z pushed off
      {"0123456789\x1b[5b", "0123456789", {0, 9}},  // a pending wrap leaves no room
      {"\x1b[5b", "", {0, 0}},                      // nothing printed yet
      {"\xe4\xb8\xad\x1b[65535b", "\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D", {0, 9}},
      {"abcdefg\xe4\xb8\xad\x1b[65535b", "abcdefg\u4E2D", {0, 9}},  // no room for another
  };
  // History must stay empty, showing that no repeat wrapped onto a new line and scrolled.
  for (const RepeatCase& c : cases) {
    TestTerm t(10, 4);
    t.feed(c.input);
    EXPECT_EQ(t.text(), c.screen) << c.input;
    EXPECT_EQ(t.term.cursor(), c.cursor) << c.input;
    EXPECT_EQ(t.term.history_size(), 0u) << c.input;
  }
}

}  // namespace
}  // namespace wexl::term
