// Applying output by offset, resync from a tail, grid sizing and input of a pane on the real
// terminal model, with a recording input queue.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ui/pane/pane_fixture.h"

namespace wexl::ui::panetest {
namespace {

using PaneOutput = PaneFixture;

// Lines "<tag> 0", "<tag> 1", … until at least `size` bytes; cut to exactly `size`.
std::string numbered(const std::string& tag, size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) out += fmt::format("{} {}\r\n", tag, i);
  out.resize(size);
  return out;
}

TEST_F(PaneOutput, ANewPaneShowsItsLabelUntilOutputAndAppliesItsFirstChunkWhole) {
  EXPECT_EQ(view().label(), "Shell in /work");
  EXPECT_FALSE(view().has_output());
  EXPECT_FALSE(view().applied_offset());
  EXPECT_FALSE(push("", 10));  // empty: nothing at all
  EXPECT_FALSE(redrawn());
  EXPECT_FALSE(view().applied_offset());

  EXPECT_FALSE(push("0123456789", 5000));  // whatever its offsets
  EXPECT_TRUE(redrawn());
  EXPECT_TRUE(view().has_output());
  EXPECT_EQ(screen(), "0123456789");
  EXPECT_EQ(view().applied_offset(), 5000u);
}

TEST_F(PaneOutput, AppliesOnlyNewBytesRefusesGapsAndIgnoresStaleChunks) {
  ASSERT_FALSE(push(std::string(95, 'x'), 95));
  ASSERT_TRUE(redrawn());

  // 90 .. 100 over 95: only the last five bytes are new.
  EXPECT_FALSE(push("ABCDEFGHIJ", 100));
  EXPECT_TRUE(redrawn());
  EXPECT_EQ(screen(), std::string(95, 'x') + "FGHIJ");
  EXPECT_EQ(view().applied_offset(), 100u);

  for (uint64_t end : {100u, 99u, 3u}) {  // ends at or before what is applied
    EXPECT_FALSE(push("stale", end)) << end;
    EXPECT_FALSE(redrawn()) << end;
    EXPECT_EQ(view().applied_offset(), 100u);
  }
  EXPECT_EQ(screen(), std::string(95, 'x') + "FGHIJ");

  // 110 .. 120 after 100: a gap; nothing applied, the pane waits for a tail.
  EXPECT_TRUE(push("0123456789", 120));
  EXPECT_FALSE(redrawn());
  EXPECT_TRUE(view().resyncing);
  EXPECT_EQ(view().applied_offset(), 100u);
  EXPECT_EQ(screen(), std::string(95, 'x') + "FGHIJ");

  // While resyncing, output is held, not applied, and never reported as a gap.
  EXPECT_FALSE(push("later", 300));
  EXPECT_FALSE(redrawn());
  ASSERT_EQ(view().pending().size(), 1u);
  EXPECT_EQ(view().pending()[0].end_offset, 300u);
  EXPECT_EQ(view().queued_bytes(), 5u);
}

TEST_F(PaneOutput, GapIsAlsoFoundJustAfterOffsetFiftyAndChunksLongerThanTheirOffsetApplyWhole) {
  ASSERT_FALSE(push(std::string(50, 'a'), 50));
  EXPECT_TRUE(push(std::string(10, 'b'), 70));  // 60 .. 70
  EXPECT_TRUE(view().resyncing);

  // A chunk claiming more bytes than its end offset starts at 0.
  auto other = make_pane({});
  bool gap = other.update([](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
    p.push_bytes_at_offset(as_bytes("abc"), 3, cx);
    return p.push_bytes_at_offset(as_bytes("0123456"), 4, cx);
  });
  EXPECT_FALSE(gap);
  EXPECT_EQ(other.read().applied_offset(), 4u);
  EXPECT_EQ(other.read().terminal()->with(
                [](const term::Terminal& t) { return term::termtest::screen_text(t); }),
            "abc3456");
}

TEST_F(PaneOutput, UnaddressedChunksApplyWholeAndOnlySetAnUnknownOffset) {
  EXPECT_FALSE(push("abc", 0));
  EXPECT_TRUE(redrawn());
  EXPECT_EQ(view().applied_offset(), 3u);
  EXPECT_FALSE(push("def", 0));
  EXPECT_EQ(view().applied_offset(), 3u);
  EXPECT_EQ(screen(), "abcdef");

  ASSERT_FALSE(reset("", 100));
  EXPECT_FALSE(push("xyz", 0));
  EXPECT_EQ(view().applied_offset(), 100u);
  EXPECT_EQ(screen(), "xyz");
}

// A flood of long lines: the pane keeps the last 10,000 whole, at about the cost of their
// text rather than of full rows of cells (16 bytes a cell, 120 cells a row: 19 MB).
TEST_F(PaneOutput, TenThousandLinesOfAHundredCharactersKeepTheirHistoryCompact) {
  constexpr size_t kLines = 10000;
  auto line = [](size_t i) {
    std::string text = fmt::format("{:06} ", i);
    while (text.size() < 100) text += char('a' + (text.size() + i) % 26);
    return text;
  };
  std::string out;
  for (size_t i = 0; i < kLines + 36; ++i) out += line(i) + "\r\n";
  constexpr size_t kChunk = 65536;
  for (size_t at = 0; at < out.size(); at += kChunk) {
    const std::string_view chunk = std::string_view(out).substr(at, kChunk);
    ASSERT_FALSE(push(chunk, at + chunk.size()));
  }
  EXPECT_EQ(view().applied_offset(), out.size());
  view().terminal()->with([&](term::Terminal& t) {
    ASSERT_EQ(t.history_size(), kLines);
    EXPECT_LE(t.history_bytes(), kLines * 160);
    t.set_display_offset(kLines);
    EXPECT_EQ(term::termtest::row_text(t, 0), line(1));
    EXPECT_EQ(term::termtest::row_text(t, 35), line(36));
    t.set_display_offset(0);
  });
}

using PaneResync = PaneFixture;

TEST_F(PaneResync, ResetRebuildsTheModelAtTheCurrentGridAndReplaysHeldOutputInOrder) {
  ASSERT_FALSE(push("\x1b[?2004hold screen\r\n", 20));
  resize(30, 8);
  io.queued.clear();
  start_resync();
  ASSERT_FALSE(push("stale", 90));       // 85 .. 90, inside the tail
  ASSERT_FALSE(push("OVERLAP", 103));    // 96 .. 103, overlaps the tail by four bytes
  ASSERT_FALSE(push(" and more", 112));  // continues
  redrawn();

  EXPECT_FALSE(reset("old\ntail", 100));
  EXPECT_TRUE(redrawn());
  EXPECT_FALSE(view().resyncing);
  EXPECT_TRUE(view().pending().empty());
  EXPECT_EQ(view().queued_bytes(), 0u);
  EXPECT_EQ(view().applied_offset(), 112u);
  EXPECT_EQ(screen(), "tailLAP and more");
  view().terminal()->with([](const term::Terminal& t) {
    EXPECT_EQ(t.cols(), 30);
    EXPECT_EQ(t.rows(), 8);
    EXPECT_EQ(t.history_size(), 0u);
    EXPECT_FALSE(t.modes().has(term::Mode::bracketed_paste));  // the old model's modes are gone
  });
  EXPECT_TRUE(io.queued.empty());  // the reset itself sends nothing
}

TEST_F(PaneResync, ExactlyTheHoldLimitIsReplayedAndOneByteMoreLeavesAGap) {
  for (size_t extra : {size_t(0), size_t(1)}) {
    auto p = make_pane({});
    const std::string held = numbered("held", kResyncHoldLimit + extra);
    const uint64_t tail_end = 1000;
    bool again = p.update([&](TerminalPaneView& v, TerminalPaneView::Cx& cx) {
      v.resyncing = true;
      // The held output continues the tail exactly, in 64 KiB chunks.
      for (size_t at = 0; at < held.size(); at += 65536) {
        std::string_view chunk = std::string_view(held).substr(at, 65536);
        v.push_bytes_at_offset(as_bytes(chunk), tail_end + at + chunk.size(), cx);
      }
      return v.reset_with_tail(as_bytes("tail"), tail_end, cx);
    });
    const TerminalPaneView& v = p.read();
    if (extra == 0) {
      EXPECT_FALSE(again);
      EXPECT_FALSE(v.resyncing);
      EXPECT_EQ(v.applied_offset(), tail_end + kResyncHoldLimit);
    } else {
      // The oldest byte was let go, so the held output no longer reaches back to the tail.
      EXPECT_TRUE(again);
      EXPECT_TRUE(v.resyncing);
      EXPECT_EQ(v.applied_offset(), tail_end);
    }
    EXPECT_TRUE(v.pending().empty());
  }
}

TEST_F(PaneResync, NewestHeldOutputIsKeptSoAReplayPastALateTailSucceeds) {
  // 600 KiB arrive while the tail is fetched; the tail already covers the first 500 KiB.
  const std::string held = numbered("line", 600 * 1024);
  start_resync();
  for (size_t at = 0; at < held.size(); at += 10 * 1024) {
    push(std::string_view(held).substr(at, 10 * 1024), at + 10 * 1024);
  }
  EXPECT_EQ(view().queued_bytes(), 600u * 1024);
  size_t kept = 0;
  for (const PendingChunk& c : view().pending()) kept += c.bytes.size();
  EXPECT_EQ(kept, kResyncHoldLimit);
  EXPECT_EQ(view().pending().back().end_offset, 600u * 1024);

  EXPECT_FALSE(reset(std::string_view(held).substr(0, 500 * 1024), 500 * 1024));
  EXPECT_FALSE(view().resyncing);
  EXPECT_EQ(view().applied_offset(), 600u * 1024);

  // The screen is what a pane that saw every byte shows.
  auto whole = make_pane({});
  whole.update([&](TerminalPaneView& v, TerminalPaneView::Cx& cx) {
    v.push_bytes_at_offset(as_bytes(held), held.size(), cx);
  });
  EXPECT_EQ(screen(), whole.read().terminal()->with(
                          [](const term::Terminal& t) { return term::termtest::screen_text(t); }));
}

TEST_F(PaneResync, AGapInTheReplayStopsItAndAsksForAnotherResync) {
  start_resync();
  push("-first-", 107);   // 100 .. 107
  push("-third-", 127);   // 120 .. 127: gap after 107
  push("-fourth-", 135);  // discarded with the rest
  EXPECT_TRUE(reset("old\ntail", 100));
  EXPECT_TRUE(redrawn());
  EXPECT_TRUE(view().resyncing);
  EXPECT_TRUE(view().pending().empty());
  EXPECT_EQ(view().applied_offset(), 107u);
  EXPECT_EQ(screen(), "tail-first-");
}

TEST_F(PaneResync, OutputLostDuringAResyncAsksForOneMoreRoundAfterApplyingTheTail) {
  // Lost while idle: nothing to remember, the caller resyncs.
  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.note_output_lost(); });
  EXPECT_FALSE(reset("first", 5));

  start_resync();
  push("-held", 9);  // continues the tail: no gap to see
  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.note_output_lost(); });
  EXPECT_TRUE(reset("tail", 4));
  EXPECT_TRUE(view().resyncing);
  EXPECT_EQ(screen(), "tail-held");
  // The next round owes nothing more.
  EXPECT_FALSE(reset("tail-held-end", 13));
  EXPECT_FALSE(view().resyncing);

  // A round that ends without a tail forgets the loss with the held output.
  start_resync();
  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) {
    p.note_output_lost();
    p.discard_held_output();
  });
  EXPECT_FALSE(reset("again", 5));
}

TEST_F(PaneResync, AnEmptyTailSetsTheOffsetSoLaterGapsAndStaleChunksAreSeen) {
  // A just re-attached remote session answers with nothing at offset 0.
  EXPECT_FALSE(reset("", 0));
  EXPECT_EQ(view().applied_offset(), 0u);
  EXPECT_FALSE(view().has_output());
  EXPECT_TRUE(push("0123456789", 110));  // 100 .. 110 after 0 is a gap
  EXPECT_EQ(screen(), "");

  EXPECT_FALSE(reset("", 500));
  EXPECT_FALSE(push("old-bytes!", 500));  // 490 .. 500: already covered
  EXPECT_FALSE(view().has_output());
  EXPECT_FALSE(push("new-bytes!", 510));  // 500 .. 510
  EXPECT_TRUE(view().has_output());
  EXPECT_EQ(screen(), "new-bytes!");
  EXPECT_EQ(view().applied_offset(), 510u);
}

TEST_F(PaneResync, HasOutputFollowsWhatTheLastResetApplied) {
  ASSERT_FALSE(push("before", 6));
  ASSERT_TRUE(view().has_output());
  start_resync();
  push("stale", 40);
  EXPECT_FALSE(reset("", 50));  // empty tail, the only held chunk is stale
  EXPECT_FALSE(view().has_output());

  start_resync();
  push("fresh", 55);
  EXPECT_FALSE(reset("", 50));
  EXPECT_TRUE(view().has_output());
  EXPECT_EQ(screen(), "fresh");

  EXPECT_FALSE(reset("old\ntail", 80));
  EXPECT_TRUE(view().has_output());
}

TEST_F(PaneResync, DiscardingHeldOutputForgetsItWithoutTouchingTheModel) {
  ASSERT_FALSE(push("shown", 5));
  start_resync();
  push("held", 9);
  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) {
    p.discard_held_output();
    p.resyncing = false;
  });
  EXPECT_TRUE(view().pending().empty());
  EXPECT_EQ(view().queued_bytes(), 0u);
  EXPECT_EQ(screen(), "shown");
  EXPECT_FALSE(push("held", 9));
  EXPECT_EQ(screen(), "shownheld");
}

using PaneGrid = PaneFixture;

TEST_F(PaneGrid, CreationClampsTheFontAndKeepsTheSizeAsGiven) {
  struct Case {
    float font;
    float want;
  } cases[] = {{5.0f, 9.0f}, {9.0f, 9.0f}, {13.0f, 13.0f}, {28.0f, 28.0f}, {40.0f, 28.0f}};
  for (const Case& c : cases) {
    auto p = make_pane({.font_size = c.font});
    EXPECT_EQ(p.read().font_size, c.want) << c.font;
  }

  auto tiny = make_pane({.cols = 1, .rows = 0});
  EXPECT_EQ(tiny.read().cols(), 1);
  EXPECT_EQ(tiny.read().rows(), 0);
  tiny.read().terminal()->with([](const term::Terminal& t) {
    EXPECT_EQ(t.cols(), 2);
    EXPECT_EQ(t.rows(), 1);
  });
  EXPECT_EQ(view().cols(), 120);
  EXPECT_EQ(view().rows(), 36);
  EXPECT_FALSE(view().resyncing);
  EXPECT_FALSE(view().resize_owed);
  EXPECT_TRUE(view().is_focused_pane);
  EXPECT_FALSE(view().in_split);
  EXPECT_TRUE(io.queued.empty());
}

TEST_F(PaneGrid, ResizeIsFlooredAndSentOnlyWhenTheGridChanges) {
  redrawn();
  resize(10, 3);
  EXPECT_TRUE(redrawn());
  EXPECT_EQ(io.queued, std::vector<Request>{resize_of(session, 20, 5)});
  EXPECT_EQ(view().cols(), 20);
  EXPECT_EQ(view().rows(), 5);
  view().terminal()->with([](const term::Terminal& t) {
    EXPECT_EQ(t.cols(), 20);
    EXPECT_EQ(t.rows(), 5);
  });

  resize(10, 3);
  resize(20, 5);
  EXPECT_FALSE(redrawn());
  EXPECT_EQ(io.queued.size(), 1u);

  resize(80, 24);
  EXPECT_EQ(io.queued.back(), resize_of(session, 80, 24));
  EXPECT_FALSE(view().resize_owed);
}

TEST_F(PaneGrid, ARefusedResizeIsSentBeforeTheNextNonEmptyInput) {
  io.accept = false;
  resize(100, 30);
  EXPECT_TRUE(view().resize_owed);
  EXPECT_EQ(io.refused, 1);
  io.accept = true;

  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.send_input({}); });
  EXPECT_TRUE(io.queued.empty());  // empty input sends nothing, not even the owed size
  EXPECT_TRUE(view().resize_owed);

  pane->update(
      [](TerminalPaneView& p, TerminalPaneView::Cx&) { p.send_input(byte_vector("ls\r")); });
  EXPECT_EQ(io.queued,
            (std::vector<Request>{resize_of(session, 100, 30), write_of(session, "ls\r")}));
  EXPECT_FALSE(view().resize_owed);

  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.send_input(byte_vector("x")); });
  EXPECT_EQ(io.queued.back(), write_of(session, "x"));
  EXPECT_EQ(io.queued.size(), 3u);
}

TEST_F(PaneGrid, AResizeRefusedAgainStaysOwedAndALostWriteIsNotRetried) {
  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.resize_owed = true; });
  io.accept = false;
  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.send_input(byte_vector("a")); });
  EXPECT_EQ(io.refused, 2);  // the size, then the bytes
  EXPECT_TRUE(view().resize_owed);
  io.accept = true;
  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.send_input(byte_vector("b")); });
  EXPECT_EQ(io.queued, (std::vector<Request>{resize_of(session, 120, 36), write_of(session, "b")}));
}

}  // namespace
}  // namespace wexl::ui::panetest
