// Resyncing a pane against a scripted daemon: the attach it sends, the tail it rebuilds from,
// the size it reports again through the input queue, a second round when the held output
// overflowed, and what a failure or an unexpected answer leaves behind.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <sstream>

#include "support/temp_dir.h"
#include "term/screen_text.h"
#include "tests/ui/app/scripted_view.h"
#include "ui/pane/grid_fit.h"
#include "ui/views/sidebar.h"
#include "ui/views/title_bar.h"

namespace wexl::ui::testing {
namespace {

using wexl::testing::ServerReply;

class PaneResync : public ScriptedViewTest {
 protected:
  void SetUp() override { make_view(); }

  // A pane registered for the session without starting its resync.
  Entity<TerminalPaneView> add_pane(const char* id, uint16_t cols = 100, uint16_t rows = 30) {
    auto pane = Entity<TerminalPaneView>::create(
        app, TerminalPaneView(
                 sid(id), "Shell",
                 [client = v().link.client](Request r) { return client.enqueue_terminal_io(r); },
                 PaneSettings{.cols = cols, .rows = rows, .grid_fitted = true}));
    act([&](WorkspaceView& w, auto&) { w.panes.insert_or_assign(sid(id), pane); });
    return pane;
  }
  void resync(const char* id) {
    act([&](WorkspaceView& w, auto& cx) { w.resync_pane(sid(id), cx); });
  }
  std::string screen(const char* id) const {
    return v().panes.at(sid(id)).read().terminal()->with(
        [](const term::Terminal& t) { return term::termtest::screen_text(t); });
  }
  void push(Entity<TerminalPaneView>& pane, std::string_view bytes, uint64_t end) {
    pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
      p.push_bytes_at_offset({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, end,
                             cx);
    });
  }
};

// Answers the n-th attach with the tail "round n", ending at offset 100 n.
PaneResync::Script numbered_tails(std::shared_ptr<std::atomic<int>> count) {
  return [count](const RequestFrame& frame) -> std::optional<ServerReply> {
    auto* attach = std::get_if<request::SessionAttach>(&frame.request);
    if (!attach) return std::nullopt;
    int n = ++*count;
    // The tail is cut out of a longer stream, so it is read from its first line on.
    std::string text = "cut\nround " + std::to_string(n);
    response_data::SessionOutput out;
    out.session_id = attach->session_id;
    out.bytes.assign(text.begin(), text.end());
    out.stream_offset = 100 * n;
    return wexl::testing::answer(frame, out);
  };
}

TEST_F(PaneResync, WithoutAPaneNothingIsSent) {
  resync("ses_none");
  settle();
  EXPECT_TRUE(received<request::SessionAttach>().empty());
}

TEST_F(PaneResync, EachResyncAttachesRebuildsFromTheTailAndReportsTheSizeAgain) {
  auto count = std::make_shared<std::atomic<int>>(0);
  script(numbered_tails(count));
  auto pane = add_pane("ses_a", 100, 30);
  resync("ses_a");
  EXPECT_TRUE(pane.read().resyncing);
  // Output that arrives meanwhile is held and replayed after the tail.
  push(pane, " and more", 109);
  resync("ses_a");
  ASSERT_TRUE(run_until([&] { return received<request::SessionResize>().size() >= 2; }));

  auto attaches = received<request::SessionAttach>();
  ASSERT_EQ(attaches.size(), 2u);
  for (const auto& a : attaches) EXPECT_EQ(a, (request::SessionAttach{sid("ses_a"), 100, 30}));
  for (const auto& f : frames_of("session_attach")) EXPECT_FALSE(f.idempotency_key);
  // The answers may come back in either order; the pane holds whichever came last.
  const TerminalPaneView& p = pane.read();
  EXPECT_FALSE(p.resyncing);
  EXPECT_FALSE(p.resize_owed);
  EXPECT_TRUE(p.applied_offset() == 100u || p.applied_offset() == 200u);
  EXPECT_EQ(screen("ses_a"), "round " + std::to_string(*p.applied_offset() / 100));
  for (const auto& r : received<request::SessionResize>()) {
    EXPECT_EQ(r, (request::SessionResize{sid("ses_a"), 100, 30}));
  }
}

TEST_F(PaneResync, HeldOutputThatContinuesTheTailIsReplayed) {
  auto pane = add_pane("ses_a");
  tail = "$ ";
  resync("ses_a");
  push(pane, "ls", 4);
  ASSERT_TRUE(await_requests<request::SessionResize>(1));
  EXPECT_EQ(screen("ses_a"), "$ ls");
  EXPECT_EQ(pane.read().applied_offset(), 4u);
  EXPECT_EQ(received<request::SessionAttach>().size(), 1u);
}

TEST_F(PaneResync, OutputHeldPastItsLimitAsksForASecondAttach) {
  auto count = std::make_shared<std::atomic<int>>(0);
  script(numbered_tails(count));
  auto pane = add_pane("ses_a");
  resync("ses_a");
  // More than 512 KiB arrives before the tail: the oldest is let go, so what is held no longer
  // continues the tail ending at 100.
  std::string chunk(64 * 1024, 'x');
  uint64_t end = 100;
  for (int i = 0; i < 10; ++i) push(pane, chunk, end += chunk.size());
  ASSERT_TRUE(await_requests<request::SessionAttach>(2));
  ASSERT_TRUE(run_until([&] { return pane.read().applied_offset() == 200u; }));
  EXPECT_FALSE(pane.read().resyncing);
  EXPECT_EQ(screen("ses_a"), "round 2");
}

TEST_F(PaneResync, AFullInputQueueLeavesTheResizeOwed) {
  // The daemon holds the first write's answer until the test lets it go, so the input thread
  // stays inside that one request and the queue, once full, stays full.
  std::promise<void> gate;
  std::shared_future<void> released = gate.get_future().share();
  script([released](const RequestFrame& frame) -> std::optional<ServerReply> {
    if (!std::holds_alternative<request::SessionWrite>(frame.request)) return std::nullopt;
    auto reply = wexl::testing::answer(frame, response_data::Ack{"ok"});
    reply.release = released;
    return reply;
  });
  auto pane = add_pane("ses_a");
  const UiRpcClient& client = v().link.client;
  ASSERT_TRUE(client.enqueue_terminal_io(request::SessionWrite{sid("ses_b"), {'x'}}));
  ASSERT_TRUE(await_requests<request::SessionWrite>(1));
  while (client.enqueue_terminal_io(request::SessionWrite{sid("ses_b"), {'x'}})) {
  }
  resync("ses_a");
  ASSERT_TRUE(run_until([&] { return !pane.read().resyncing; }));
  EXPECT_TRUE(pane.read().resize_owed);
  EXPECT_EQ(screen("ses_a"), "tail");
  // Let go, the input thread delivers what waited.
  gate.set_value();
  EXPECT_TRUE(run_until([&] { return client.queued_input() == 0; }));
}

TEST_F(PaneResync, AFailureDropsThePaneOnlyIfItIsStillTheSameOne) {
  script([](const RequestFrame& frame) -> std::optional<ServerReply> {
    if (std::holds_alternative<request::SessionAttach>(frame.request)) {
      return wexl::testing::error_answer(frame, ErrorCode::not_found, "no session ses_a");
    }
    return std::nullopt;
  });
  // Undrawn, so that the request to move the focus stays to be seen.
  draw_frames = false;
  add_pane("ses_a");
  act([](WorkspaceView& w, auto& cx) {
    w.tab_strip.set_focused(sid("ses_a"));
    w.focus_pending = false;
    w.resync_pane(sid("ses_a"), cx);
  });
  ASSERT_TRUE(run_until([&] { return v().status_message.has_value(); }));
  EXPECT_FALSE(v().panes.contains(sid("ses_a")));
  EXPECT_EQ(v().status_message, "[NotFound] no session ses_a");
  EXPECT_TRUE(v().focus_pending);

  // A newer pane registered while the attach ran stays.
  add_pane("ses_b");
  act([](WorkspaceView& w, auto& cx) {
    w.status_message.reset();
    w.focus_pending = false;
    w.resync_pane(sid("ses_b"), cx);
  });
  auto newer = add_pane("ses_b");
  ASSERT_TRUE(run_until([&] { return v().status_message.has_value(); }));
  ASSERT_TRUE(v().panes.contains(sid("ses_b")));
  EXPECT_EQ(v().panes.at(sid("ses_b")), newer);
  EXPECT_FALSE(v().focus_pending);  // not the focused session
}

TEST_F(PaneResync, AnUnexpectedAnswerEndsTheRoundWithoutARebuild) {
  script([](const RequestFrame& frame) -> std::optional<ServerReply> {
    if (std::holds_alternative<request::SessionAttach>(frame.request)) {
      return wexl::testing::answer(frame, response_data::Ack{"odd"});
    }
    return std::nullopt;
  });
  auto pane = add_pane("ses_a");
  push(pane, "kept", 4);
  resync("ses_a");
  push(pane, "held", 8);
  ASSERT_TRUE(run_until([&] { return !pane.read().resyncing; }));
  EXPECT_TRUE(pane.read().pending().empty());
  EXPECT_EQ(screen("ses_a"), "kept");
  EXPECT_FALSE(v().status_message);
  EXPECT_TRUE(received<request::SessionResize>().empty());
}

// A new pane is first drawn, then attached at the grid the window gives it, and rebuilt from a
// tail that holds the session's whole stream it shows what a terminal that saw the stream live
// shows. Before that first frame it neither tells the session a size nor applies output.
TEST_F(PaneResync, ANewPaneAttachesAtItsDrawnGridAndRebuildsTheLiveScreen) {
  for (const char* name : {"vim", "loop"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path dir = WEXL_PANE_FIXTURES;
    const std::string stream = wexl::testing::read_file(dir / (std::string(name) + ".bin"));
    uint16_t cols = 0, rows = 0;
    std::istringstream(wexl::testing::read_file(dir / (std::string(name) + ".size"))) >> cols >>
        rows;
    // The window that gives a single pane beside the sidebar exactly the recorded grid.
    window.set_content_size(
        Size{kSidebarWidth + 2 * kPanePaddingX + (cols + 0.5f) * pane_cell_width(13),
             kTitleBarHeight + 2 * kPanePaddingY + (rows + 0.5f) * pane_line_height(13)});
    // The tail ends a third of the way in; the rest arrives while the tail is fetched.
    const size_t split = stream.size() / 3;
    tail = stream.substr(0, split);
    const SessionId id = sid(name == std::string("vim") ? "ses_vim" : "ses_loop");
    act([&](WorkspaceView& w, auto& cx) {
      w.link.snapshot.sessions.push_back(session(id.str().c_str()));
      w.select_session(id, cx);
      // Output before the first frame is held, not drawn at the creator's guess.
      w.apply_daemon_event(
          daemon_event::PtyOutput{id, stream.size(),
                                  std::vector<uint8_t>(stream.begin() + split, stream.end())},
          cx);
    });
    const auto& pane = v().panes.at(id);
    EXPECT_TRUE(pane.read().resyncing);
    EXPECT_FALSE(pane.read().has_output());
    ASSERT_TRUE(run_until([&] { return pane.read().applied_offset() == stream.size(); }));

    std::vector<request::SessionAttach> attaches;
    for (const auto& a : received<request::SessionAttach>()) {
      if (a.session_id == id) attaches.push_back(a);
    }
    EXPECT_EQ(attaches, (std::vector{request::SessionAttach{id, cols, rows}}));
    for (const auto& r : received<request::SessionResize>()) {
      if (r.session_id == id) {
        EXPECT_EQ(r, (request::SessionResize{id, cols, rows}));
      }
    }
    term::termtest::TestTerm live{cols, rows};
    live.feed(stream);
    pane.read().terminal()->with([&](const term::Terminal& t) {
      EXPECT_EQ(term::termtest::all_lines(t), term::termtest::all_lines(live.term));
      EXPECT_EQ(t.cursor(), live.term.cursor());
    });
    EXPECT_TRUE(received<request::SessionWrite>().empty()) << "replayed queries were answered";
  }
}

}  // namespace
}  // namespace wexl::ui::testing
