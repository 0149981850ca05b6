// The terminal's replies to the session's queries, as they leave a pane: one `session_write` of
// the exact bytes each, in the order of the queries; queries without an answer send nothing, and
// output that is replayed after a resync is never answered.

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

  // The rebuilt model answers live output through a new listener for the same session, at the
  // same grid.
  ASSERT_FALSE(reset("abc", 3));
  io.queued.clear();
  ASSERT_FALSE(push("\x1b[6n", 7));
  EXPECT_EQ(io.queued, std::vector<Request>{write_of(session, "\x1b[1;4R")});

  // A refused reply is lost; the pane goes on.
  io.accept = false;
  ASSERT_FALSE(push("\x1b[5n", 11));
  EXPECT_EQ(io.refused, 1);
  io.accept = true;
  ASSERT_FALSE(push("\x1b[c", 14));
  EXPECT_EQ(io.queued.back(), write_of(session, "\x1b[?6c"));
  EXPECT_EQ(io.queued.size(), 2u);
}

// Every query the terminal answers, with its answer at the pane's first grid (cursor at 1;1).
struct Query {
  const char* name;
  std::string query;
  std::string answer;
};

std::vector<Query> answered_queries() {
  return {
      {"status", "\x1b[5n", "\x1b[0n"},
      {"cursor position", "\x1b[6n", "\x1b[1;1R"},
      {"primary attributes", "\x1b[c", "\x1b[?6c"},
      {"secondary attributes", "\x1b[>c", fmt::format("\x1b[>0;{};1c", term::kTerminalVersion)},
      {"ansi mode", "\x1b[4$p", "\x1b[4;2$y"},
      {"private mode", "\x1b[?2004$p", "\x1b[?2004;2$y"},
      {"text area in characters", "\x1b[18t", "\x1b[8;36;120t"},
  };
}

// Output that is replayed (a tail, and what was held while it was fetched) was seen before, by
// this window or none: answering it again would type old answers into the session. Only output
// applied live is answered, once.
TEST_F(PaneReplies, OnlyLiveOutputIsAnsweredNeverReplayedOutput) {
  for (const Query& q : answered_queries()) {
    SCOPED_TRACE(q.name);
    auto p = make_pane({});
    io.queued.clear();
    const std::string tail = "old output\r\n" + q.query;
    const uint64_t tail_end = 1000;
    auto again = p.update([&](TerminalPaneView& v, TerminalPaneView::Cx& cx) {
      v.resyncing = true;
      // Held: one chunk overlapping the tail's end, one after it, both with the query.
      const std::string overlap = q.query + "\x1b[H";
      v.push_bytes_at_offset(as_bytes(q.query + overlap), tail_end + overlap.size(), cx);
      v.push_bytes_at_offset(as_bytes(q.query), tail_end + overlap.size() + q.query.size(), cx);
      return v.reset_with_tail(as_bytes(tail), tail_end, cx);
    });
    EXPECT_FALSE(again);
    EXPECT_TRUE(io.queued.empty());
    const uint64_t replayed_end = *p.read().applied_offset();

    // The same query arriving live is answered exactly once, and a later reset from a tail
    // that holds it answers nothing more.
    p.update([&](TerminalPaneView& v, TerminalPaneView::Cx& cx) {
      v.push_bytes_at_offset(as_bytes("\x1b[H" + q.query), replayed_end + 3 + q.query.size(), cx);
    });
    EXPECT_EQ(io.queued, std::vector<Request>{write_of(session, q.answer)});
    p.update([&](TerminalPaneView& v, TerminalPaneView::Cx& cx) {
      v.resyncing = true;
      v.reset_with_tail(as_bytes("\x1b[H" + q.query), 3 + q.query.size(), cx);
    });
    EXPECT_EQ(io.queued.size(), 1u);
  }
}
}  // namespace
}  // namespace wexl::ui::panetest
