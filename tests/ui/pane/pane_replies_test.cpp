// The terminal's replies to the session's queries, as they leave a pane: one `session_write` of
// the exact bytes each, in the order of the queries; queries without an answer send nothing.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "term/replies.h"
#include "ui/pane/pane_fixture.h"

namespace wexl::ui::panetest {
namespace {

using PaneReplies = PaneFixture;

TEST_F(PaneReplies, QueriesAreAnsweredInOrderThroughTheInputQueue) {
  ASSERT_FALSE(
      push("\x1b[3;7H"  // cursor to line 3, column 7
           "\x1b[5n\x1b[6n\x1b[c\x1b[>c"
           "\x1b[4$p\x1b[?2004h\x1b[?2004$p\x1b[?9999$p"
           "\x1b[18t",
           64));
  const std::string da2 = fmt::format("\x1b[>0;{};1c", term::kTerminalVersion);
  EXPECT_EQ(io.queued, (std::vector<Request>{
                           write_of(session, "\x1b[0n"),
                           write_of(session, "\x1b[3;7R"),
                           write_of(session, "\x1b[?6c"),
                           write_of(session, da2),
                           write_of(session, "\x1b[4;2$y"),
                           write_of(session, "\x1b[?2004;1$y"),
                           write_of(session, "\x1b[?9999;0$y"),
                           write_of(session, "\x1b[8;36;120t"),
                       }));
}

TEST_F(PaneReplies, QueriesWithoutAnAnswerSendNothing) {
  ASSERT_FALSE(
      push("\x1b]52;c;?\x07"        // clipboard read
           "\x1b]11;?\x1b\\"        // background colour query
           "\x1b[14t"               // text area size in pixels
           "\x1b[?u"                // keyboard protocol query
           "\x1b]0;title\x07\x07",  // title and bell
           40));
  EXPECT_TRUE(io.queued.empty());
}

TEST_F(PaneReplies, RepliesFollowTheGridAndSurviveAResetAndARefusal) {
  resize(10, 3);  // floored to 20 by 5
  io.queued.clear();
  ASSERT_FALSE(push("\x1b[18t", 6));
  EXPECT_EQ(io.queued, std::vector<Request>{write_of(session, "\x1b[8;5;20t")});

  // The rebuilt model answers through a new listener for the same session, at the same grid.
  io.queued.clear();
  ASSERT_FALSE(reset("abc\x1b[6n", 100));
  EXPECT_EQ(io.queued, std::vector<Request>{write_of(session, "\x1b[1;4R")});

  // A refused reply is lost; the pane goes on.
  io.accept = false;
  ASSERT_FALSE(push("\x1b[5n", 104));
  EXPECT_EQ(io.refused, 1);
  io.accept = true;
  ASSERT_FALSE(push("\x1b[c", 107));
  EXPECT_EQ(io.queued.back(), write_of(session, "\x1b[?6c"));
  EXPECT_EQ(io.queued.size(), 2u);
}

}  // namespace
}  // namespace wexl::ui::panetest
