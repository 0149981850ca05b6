// Modes the window reads and the replies the terminal sends back.
#include "term/replies.h"

#include <gtest/gtest.h>

#include "screen_text.h"
#include "term/terminal.h"

namespace wexl::term {
namespace {

using termtest::TestTerm;

// Checks the mode set a fresh terminal starts with: show_cursor, autowrap and alternate_scroll on,
// each listed mode off, and mouse_reporting() false. Streaming int(off) makes a failure name the
// mode that was wrongly set.
TEST(Modes, DefaultsAtStart) {
  TestTerm t(80, 24);
  const Modes& m = t.term.modes();
  EXPECT_TRUE(m.has(Mode::show_cursor));
  EXPECT_TRUE(m.has(Mode::autowrap));
  EXPECT_TRUE(m.has(Mode::alternate_scroll));
  for (Mode off : {Mode::cursor_keys, Mode::bracketed_paste, Mode::alt_screen, Mode::mouse_x10,
                   Mode::mouse_click, Mode::mouse_drag, Mode::mouse_motion, Mode::mouse_sgr,
                   Mode::insert, Mode::newline, Mode::origin}) {
    EXPECT_FALSE(m.has(off)) << int(off);
  }
  EXPECT_FALSE(m.mouse_reporting());
}

// One mode together with the sequence that sets it and the sequence that resets it.
struct ModeCase {
  std::string set;
  std::string reset;
  Mode mode;
};

TEST(Modes, SetAndResetByNumber) {
  // Both the private form (ESC [ ? n) and the ANSI form (ESC [ n) appear here, and three different
  // numbers, 1049, 47 and 1047, all map to alt_screen.
  const ModeCase cases[] = {
      {"\x1b[?1h", "\x1b[?1l", Mode::cursor_keys},
      {"\x1b[?2004h", "\x1b[?2004l", Mode::bracketed_paste},
      {"\x1b[?1049h", "\x1b[?1049l", Mode::alt_screen},
      {"\x1b[?47h", "\x1b[?47l", Mode::alt_screen},
      {"\x1b[?1047h", "\x1b[?1047l", Mode::alt_screen},
      {"\x1b[?1000h", "\x1b[?1000l", Mode::mouse_click},
      {"\x1b[?1002h", "\x1b[?1002l", Mode::mouse_drag},
      {"\x1b[?1003h", "\x1b[?1003l", Mode::mouse_motion},
      {"\x1b[?9h", "\x1b[?9l", Mode::mouse_x10},
      {"\x1b[?1006h", "\x1b[?1006l", Mode::mouse_sgr},
      {"\x1b[?25h", "\x1b[?25l", Mode::show_cursor},
      {"\x1b[?1007h", "\x1b[?1007l", Mode::alternate_scroll},
      {"\x1b[?7h", "\x1b[?7l", Mode::autowrap},
      {"\x1b[4h", "\x1b[4l", Mode::insert},
      {"\x1b[20h", "\x1b[20l", Mode::newline},
  };
  // Each case starts with a reset on a new terminal, so that modes on by default, such as
  // show_cursor and autowrap, are first seen to go off. The set must then turn the mode on, and a
  // second reset must turn it off again.
  for (const ModeCase& c : cases) {
    TestTerm t(80, 24);
    t.feed(c.reset);
    EXPECT_FALSE(t.term.modes().has(c.mode)) << c.set;
    t.feed(c.set);
    EXPECT_TRUE(t.term.modes().has(c.mode)) << c.set;
    t.feed(c.reset);
    EXPECT_FALSE(t.term.modes().has(c.mode)) << c.reset;
  }
}

// Several parameters in one sequence each set their own mode. Setting 1003 then drops 1000 while
// the 1006 encoding stays, so resetting 1003 leaves mouse_reporting() false.
TEST(Modes, SeveralInOneSequenceAndMouseModesExcludeEachOther) {
  TestTerm t(80, 24);
  t.feed("\x1b[?1000;1006;2004h");
  EXPECT_TRUE(t.term.modes().has(Mode::mouse_click));
  EXPECT_TRUE(t.term.modes().has(Mode::mouse_sgr));
  EXPECT_TRUE(t.term.modes().has(Mode::bracketed_paste));
  EXPECT_TRUE(t.term.modes().mouse_reporting());
  t.feed("\x1b[?1003h");
  EXPECT_TRUE(t.term.modes().has(Mode::mouse_motion));
  EXPECT_FALSE(t.term.modes().has(Mode::mouse_click));
  EXPECT_TRUE(t.term.modes().has(Mode::mouse_sgr));  // the encoding is separate
  t.feed("\x1b[?1003l");
  EXPECT_FALSE(t.term.modes().mouse_reporting());
  // A private number is not an ANSI one and the other way round.
  t.feed("\x1b[1h\x1b[?4h");
  // ESC [ 1 h is ANSI number 1 and ESC [ ? 4 h is private number 4, so neither may reach
  // cursor_keys (private 1) or insert (ANSI 4).
  EXPECT_FALSE(t.term.modes().has(Mode::cursor_keys));
  EXPECT_FALSE(t.term.modes().has(Mode::insert));
}

TEST(Modes, HiddenCursorAndSoftReset) {
  TestTerm t(80, 24);
  t.feed("\x1b[?25l\x1b[?1h\x1b[4h");
  EXPECT_FALSE(t.term.modes().has(Mode::show_cursor));
  // ESC [ ! p is the soft reset: it shows the cursor again and clears cursor_keys and insert.
  t.feed("\x1b[!p");
  EXPECT_TRUE(t.term.modes().has(Mode::show_cursor));
  EXPECT_FALSE(t.term.modes().has(Mode::cursor_keys));
  EXPECT_FALSE(t.term.modes().has(Mode::insert));
}

// One query case: setup bytes that must answer nothing, then the query and the exact bytes it must
// send back.
struct ReplyCase {
  std::string name;
  std::string setup;
  std::string query;
  std::string reply;
};

TEST(Replies, QueriesAreAnsweredAsXtermDoes) {
  // The secondary attributes reply carries kTerminalVersion as its middle field.
  const std::string version = std::to_string(kTerminalVersion);
  // Cursor reports are 1-based: with the wrap pending at column 80 the report still says 80, and
  // in origin mode the row counts from the region top, so region 3..10 and row 2 give 2;4. Mode
  // reports answer 1 for set, 2 for reset and 0 for unknown. Two queries in one feed give two
  // replies in order.
  const ReplyCase cases[] = {
      {"status", "", "\x1b[5n", "\x1b[0n"},
      {"cursor position from 1", "\x1b[5;12H", "\x1b[6n", "\x1b[5;12R"},
      {"cursor at home", "", "\x1b[6n", "\x1b[1;1R"},
      {"cursor with a pending wrap", "\x1b[1;80Hx", "\x1b[6n", "\x1b[1;80R"},
      {"cursor in origin mode", "\x1b[3;10r\x1b[?6h\x1b[2;4H", "\x1b[6n", "\x1b[2;4R"},
      {"primary attributes", "", "\x1b[c", "\x1b[?6c"},
      {"primary attributes with 0", "", "\x1b[0c", "\x1b[?6c"},
      {"secondary attributes", "", "\x1b[>c", "\x1b[>0;" + version + ";1c"},
      {"secondary attributes with 0", "", "\x1b[>0c", "\x1b[>0;" + version + ";1c"},
      {"private mode set", "\x1b[?2004h", "\x1b[?2004$p", "\x1b[?2004;1$y"},
      {"private mode reset", "", "\x1b[?2004$p", "\x1b[?2004;2$y"},
      {"alternate screen", "\x1b[?1049h", "\x1b[?1049$p\x1b[?47$p", "\x1b[?1049;1$y\x1b[?47;1$y"},
      {"cursor shown by default", "", "\x1b[?25$p", "\x1b[?25;1$y"},
      {"unknown private mode", "", "\x1b[?12345$p", "\x1b[?12345;0$y"},
      {"ANSI mode set", "\x1b[4h", "\x1b[4$p", "\x1b[4;1$y"},
      {"ANSI mode reset", "", "\x1b[20$p", "\x1b[20;2$y"},
      {"unknown ANSI mode", "", "\x1b[2$p", "\x1b[2;0$y"},
      {"text area in characters", "", "\x1b[18t", "\x1b[8;24;80t"},
      // No answer: pixel sizes, colours, clipboard, kitty keyboard, other reports.
      {"text area in pixels", "", "\x1b[14t", ""},
      {"colour query", "", "\x1b]11;?\x07\x1b]4;1;?\x1b\\", ""},
      {"clipboard read", "", "\x1b]52;c;?\x07", ""},
      {"kitty keyboard query", "", "\x1b[?u", ""},
      {"unknown status report", "", "\x1b[7n", ""},
  };
  // A fresh terminal per case keeps replies from leaking between cases, because t.replies
  // accumulates everything the reply callback receives.
  for (const ReplyCase& c : cases) {
    TestTerm t(80, 24);
    t.feed(c.setup);
    EXPECT_EQ(t.replies, "") << c.name << ": setup alone answers nothing";
    t.feed(c.query);
    EXPECT_EQ(t.replies, c.reply) << c.name;
  }
}

// Feeding one byte per call makes the parser carry both sequences across calls; each must still be
// answered exactly once, in order.
TEST(Replies, QuerySplitAcrossChunksIsAnsweredOnce) {
  TestTerm t(80, 24);
  const std::string query = "\x1b[?2004$p\x1b[6n";
  for (char b : query) t.feed(std::string(1, b));
  EXPECT_EQ(t.replies, "\x1b[?2004;2$y\x1b[1;1R");
}

// A Terminal built without a reply callback must take queries and send nothing; the cursor staying
// at {0, 0} shows the queries did not move it.
TEST(Replies, TerminalWithoutListenerStaysQuiet) {
  Terminal term(80, 24);
  Parser parser;
  parser.advance(term, "\x1b[6n\x1b[c");  // must not crash
  EXPECT_EQ(term.cursor(), (Point{0, 0}));
}

}  // namespace
}  // namespace wexl::term
