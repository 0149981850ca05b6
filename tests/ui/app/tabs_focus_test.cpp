// Tabs, splits and focus on a real root view whose daemon is scripted: which tab and pane a
// selection shows, the panes it makes, the attention it answers, moving focus between panes and
// tabs, docking a session into the active tab, and forgetting a session.

#include <gtest/gtest.h>

#include "tests/ui/app/scripted_view.h"

namespace wexl::ui::testing {
namespace {

// Runs a real WorkspaceView whose daemon is scripted. Each step goes through act, and the requests
// it causes are counted with received, awaited with await_requests or read as frames with
// frames_of. arrange puts the tabs, the active index and the focus in place and adds a session
// record for every leaf. It makes no panes, so every pane the checks find was made by the view
// itself. Each test then calls view methods such as select_session, switch_tab or forget_session
// and reads the view back through v().
class TabsFocus : public ScriptedViewTest {
 protected:
  void SetUp() override { make_view(); }

  // Tabs of sessions that the view holds, with the active tab and focus set as the user left
  // them, and no pane yet.
  void arrange(std::vector<WorkspaceTab> tabs, std::optional<size_t> active,
               std::optional<const char*> focused) {
    act([&](WorkspaceView& w, auto&) {
      w.tabs = std::move(tabs);
      w.active_tab = active;
      // The focus is reset first, so an arrange called without a focus leaves none instead of the
      // focus from an earlier arrange.
      w.focused_session.reset();
      if (focused) w.focused_session = sid(*focused);
      for (const auto& t : w.tabs) {
        std::vector<SessionId> leaves;
        t.root.leaves(leaves);
        // Records are appended and never cleared, so a test that arranges twice keeps the earlier
        // ones; the forget cases empty the snapshot after each case for this reason.
        for (const auto& s : leaves) w.snapshot.sessions.push_back(session(s.str().c_str()));
      }
    });
  }
  std::vector<SessionId> pane_sessions() const {
    std::vector<SessionId> out;
    // Sessions come out in the panes map's own order; the expectations list them sorted by id.
    for (const auto& [s, pane] : v().panes) out.push_back(s);
    return out;
  }
  std::vector<SessionId> tab_focus() const {
    std::vector<SessionId> out;
    for (const auto& t : v().tabs) out.push_back(t.focused);
    return out;
  }
};

TEST_F(TabsFocus, SelectingALeafOfTheThirdTabShowsThatTabWithAllItsPanes) {
  arrange({tab({"ses_a"}), tab({"ses_b"}), tab({"ses_c", "ses_d", "ses_e"}, "ses_c")}, 0, "ses_a");
  // ses_d is a leaf of the third tab. Selecting it makes that tab active, moves the tab's focus
  // from ses_c to ses_d, marks focus as pending, and makes panes for all three leaves, not only
  // the selected one.
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_d"), cx); });
  EXPECT_EQ(v().active_tab, 2u);
  EXPECT_EQ(v().tabs[2].focused, sid("ses_d"));
  EXPECT_EQ(v().focused_session, sid("ses_d"));
  EXPECT_TRUE(v().focus_pending);
  EXPECT_EQ(pane_sessions(), (std::vector{sid("ses_c"), sid("ses_d"), sid("ses_e")}));
  EXPECT_EQ(v().tabs.size(), 3u);

  // A session in no tab gets one of its own at the end.
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_new"), cx); });
  ASSERT_EQ(v().tabs.size(), 4u);
  EXPECT_EQ(v().tabs[3], tab({"ses_new"}));
  EXPECT_EQ(v().active_tab, 3u);
  EXPECT_EQ(v().focused_session, sid("ses_new"));
  EXPECT_TRUE(v().panes.contains(sid("ses_new")));
}

TEST_F(TabsFocus, SelectingAnswersTheSessionsAttentionOnce) {
  const AttentionState marks[] = {AttentionState::unread_result, AttentionState::needs_input};
  // Each attention mark is answered by setting it to idle locally and sending one SessionEvent.
  // Selecting the now-idle session a second time sends nothing, and settle then confirms that the
  // frame count stays at before + 1.
  for (AttentionState mark : marks) {
    SCOPED_TRACE(static_cast<int>(mark));
    size_t before = received<request::SessionEvent>().size();
    act([&](WorkspaceView& w, auto&) {
      w.snapshot.sessions = {
          session("ses_a", "shell", "/w", local_host_id(), session_lifecycle::Running{}, mark)};
    });
    act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });
    EXPECT_EQ(v().snapshot.sessions[0].attention, AttentionState::idle);
    ASSERT_TRUE(await_requests<request::SessionEvent>(before + 1));
    act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });
    settle();
    auto sent = frames_of("session_event");
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(std::get<request::SessionEvent>(sent.back().request),
              (request::SessionEvent{sid("ses_a"), AttentionState::idle}));
    // The event carries an idempotency key, and the events for the two marks carry different keys,
    // so each answer is a request of its own.
    EXPECT_TRUE(sent.back().idempotency_key);
  }
  auto keys = frames_of("session_event");
  EXPECT_NE(keys[0].idempotency_key, keys[1].idempotency_key);
}

TEST_F(TabsFocus, APaneIsMadeOnceAndNeverForAnExitedLocalSession) {
  act([](WorkspaceView& w, auto&) {
    w.terminal_font_size = 17;
    w.inspector_visible = true;
    // The records are a running local session, an exited local one and an exited one on another
    // host.
    w.snapshot.sessions = {
        session("ses_run", "build", "/src/app"),
        session("ses_gone", "old", "/w", local_host_id(), session_lifecycle::Exited{0}),
        session("ses_far", "remote", "/r", *HostId::parse("hst_web"), session_lifecycle::Exited{1}),
    };
  });
  act([](WorkspaceView& w, auto& cx) {
    // ses_gone, an exited local session, gets no pane; ses_far, exited but remote, and
    // ses_unknown, with no record at all, both get one.
    for (const char* s : {"ses_run", "ses_gone", "ses_far", "ses_unknown"}) {
      w.ensure_terminal_pane(sid(s), cx);
    }
  });
  ASSERT_EQ(pane_sessions(), (std::vector{sid("ses_far"), sid("ses_run"), sid("ses_unknown")}));
  const TerminalPaneView& run = v().panes.at(sid("ses_run")).read();
  // The label is the record's title followed by "in" and its directory; with no record it falls
  // back to the id text.
  EXPECT_EQ(run.label(), "build in /src/app");
  EXPECT_EQ(v().panes.at(sid("ses_unknown")).read().label(), "ses_unknown");
  // 120 by 36 is the starting grid before any window fits it; the font size, inspector state and
  // theme are taken from the view when the pane is made.
  EXPECT_EQ(run.cols(), 120);
  EXPECT_EQ(run.rows(), 36);
  EXPECT_EQ(run.font_size, 17);
  EXPECT_TRUE(run.inspector_visible);
  EXPECT_TRUE(run.sidebar_visible);
  EXPECT_EQ(run.theme, v().theme);

  // Asking again makes nothing new.
  uint64_t first_id = v().panes.at(sid("ses_run")).id();
  act([](WorkspaceView& w, auto& cx) { w.ensure_terminal_pane(sid("ses_run"), cx); });
  // The pane keeps its id, so the second call made no new pane.
  EXPECT_EQ(v().panes.at(sid("ses_run")).id(), first_id);

  // A pane attaches once, when a frame has drawn it: at the grid the window gives it, never at
  // the first guess, which would make the session redraw for a screen nobody sees.
  settle();
  // These panes are in no tab yet, so no frame has drawn them and nothing has attached.
  EXPECT_TRUE(received<request::SessionAttach>().empty());
  act([](WorkspaceView& w, auto&) {
    w.tabs = {tab({"ses_run", "ses_far", "ses_unknown"})};
    w.active_tab = 0;
  });
  // notify asks for a redraw; drawing the active tab fits each of its three panes to the window,
  // and only then does each pane attach.
  act([](WorkspaceView&, auto& cx) { cx.notify(); });
  ASSERT_TRUE(await_requests<request::SessionAttach>(3));
  settle();
  auto attaches = received<request::SessionAttach>();
  ASSERT_EQ(attaches.size(), 3u);
  for (const auto& a : attaches) {
    const TerminalPaneView& p = v().panes.at(a.session_id).read();
    EXPECT_TRUE(p.grid_fitted());
    EXPECT_EQ(a.cols, p.cols());
    EXPECT_EQ(a.rows, p.rows());
    // Each attach reports the fitted grid, which differs from the starting 120 columns.
    EXPECT_NE(a.cols, 120);
  }
  // Attach frames go out without an idempotency key, unlike the session events.
  for (const auto& frame : frames_of("session_attach")) EXPECT_FALSE(frame.idempotency_key);
}

TEST_F(TabsFocus, PaneFocusCyclesThroughTheActiveTabWithWrapAround) {
  arrange({tab({"ses_x"}), tab({"ses_a", "ses_b", "ses_c"}, "ses_c")}, 1, "ses_c");
  // Forward from ses_c, the last pane of tab 1, wraps to ses_a; the tab's remembered focus, the
  // view's focus and the window's focus handle all move to ses_a.
  act([&](WorkspaceView& w, auto& cx) { w.cycle_pane_focus(false, window, cx); });
  EXPECT_EQ(v().tabs[1].focused, sid("ses_a"));
  EXPECT_EQ(v().focused_session, sid("ses_a"));
  ASSERT_TRUE(v().panes.contains(sid("ses_a")));
  EXPECT_TRUE(window.is_focused(v().panes.at(sid("ses_a")).read().focus_handle()));

  // Backward from ses_a wraps to ses_c.
  act([&](WorkspaceView& w, auto& cx) { w.cycle_pane_focus(true, window, cx); });
  EXPECT_EQ(v().focused_session, sid("ses_c"));
  EXPECT_EQ(v().tabs[1].focused, sid("ses_c"));

  // One pane, or no active tab: nothing moves.
  for (std::optional<size_t> active : {std::optional<size_t>(0), std::optional<size_t>()}) {
    act([&](WorkspaceView& w, auto& cx) {
      w.active_tab = active;
      w.cycle_pane_focus(false, window, cx);
    });
    EXPECT_EQ(v().focused_session, sid("ses_c"));
    EXPECT_EQ(v().tabs[0].focused, sid("ses_x"));
  }
}

TEST_F(TabsFocus, TabSwitchingWrapsAndWaitsForTheModalsToClose) {
  arrange({tab({"ses_a"}), tab({"ses_b", "ses_b2"}, "ses_b2"), tab({"ses_c"})}, 0, "ses_a");
  // true steps backward, so from tab 0 it wraps to tab 2, and the window focus goes to that tab's
  // pane.
  act([&](WorkspaceView& w, auto& cx) { w.switch_tab(true, window, cx); });
  EXPECT_EQ(v().active_tab, 2u);
  EXPECT_EQ(v().focused_session, sid("ses_c"));
  ASSERT_TRUE(v().panes.contains(sid("ses_c")));
  EXPECT_TRUE(window.is_focused(v().panes.at(sid("ses_c")).read().focus_handle()));

  act([&](WorkspaceView& w, auto& cx) { w.switch_tab(false, window, cx); });
  EXPECT_EQ(v().active_tab, 0u);
  // Forward from 0 gives tab 1, and focus returns to the pane that tab remembered, ses_b2, not to
  // its first leaf.
  act([&](WorkspaceView& w, auto& cx) { w.switch_tab(false, window, cx); });
  EXPECT_EQ(v().active_tab, 1u);
  EXPECT_EQ(v().focused_session, sid("ses_b2"));

  struct Case {
    const char* name;
    std::function<void(WorkspaceView&)> block;
  };
  const Case blocked[] = {
      {"settings", [](WorkspaceView& w) { w.settings_open = true; }},
      {"folder picker", [](WorkspaceView& w) { w.folder_picker.open = true; }},
      {"delete confirmation",
       [](WorkspaceView& w) { w.pending_project_delete = PendingProjectDelete{}; }},
      {"one tab",
       [](WorkspaceView& w) {
         w.tabs.resize(1);
         w.active_tab = 0;
       }},
  };
  // Each case first closes settings, the picker and the pending delete, then applies only its own
  // block, so each block is checked alone; the one-tab case shrinks the tabs for good and so comes
  // last.
  for (const auto& c : blocked) {
    SCOPED_TRACE(c.name);
    act([&](WorkspaceView& w, auto&) {
      w.settings_open = false;
      w.folder_picker.open = false;
      w.pending_project_delete.reset();
      c.block(w);
    });
    auto before = v().active_tab;
    act([&](WorkspaceView& w, auto& cx) { w.switch_tab(false, window, cx); });
    EXPECT_EQ(v().active_tab, before);
  }
}

TEST_F(TabsFocus, ForgettingASessionCorrectsTheActiveTabAndHandsOnTheFocus) {
  struct Case {
    const char* name;
    std::vector<WorkspaceTab> tabs;
    size_t active;
    const char* focused;
    const char* forget;
    std::vector<WorkspaceTab> after;
    std::optional<size_t> active_after;
    std::optional<const char*> focused_after;
  };
  const Case cases[] = {
      {"the only session of the active tab, tabs before and after",
       {tab({"ses_a"}), tab({"ses_b"}), tab({"ses_c"})},
       1,
       "ses_b",
       "ses_b",
       {tab({"ses_a"}), tab({"ses_c"})},
       1,
       "ses_c"},
      {"one of a two-pane tab",
       {tab({"ses_a"}), tab({"ses_b", "ses_c"}, "ses_b")},
       1,
       "ses_b",
       "ses_b",
       {tab({"ses_a"}), tab({"ses_c"})},
       1,
       "ses_c"},
      {"a session in a tab before the active one",
       {tab({"ses_a"}), tab({"ses_b"}), tab({"ses_c"})},
       2,
       "ses_c",
       "ses_a",
       {tab({"ses_b"}), tab({"ses_c"})},
       1,
       "ses_c"},
      {"a session in a tab after the active one",
       {tab({"ses_a"}), tab({"ses_b"}), tab({"ses_c"})},
       0,
       "ses_a",
       "ses_c",
       {tab({"ses_a"}), tab({"ses_b"})},
       0,
       "ses_a"},
      {"the last session", {tab({"ses_a"})}, 0, "ses_a", "ses_a", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arrange(c.tabs, c.active, c.focused);
    act([&](WorkspaceView& w, auto& cx) {
      // Selecting first makes the focused session's pane and sets its tab active; the retry entry
      // lets the checks see that forgetting removes it, and focus_pending is reset so that only
      // the forget can set it.
      w.select_session(sid(c.focused), cx);
      w.attach_retry_at[sid(c.forget)] = std::chrono::steady_clock::now();
      w.focus_pending = false;
    });
    // In "a session in a tab before the active one", forgetting ses_a drops tab 0, so active index
    // 2 becomes 1 and still points at ses_c.
    act([&](WorkspaceView& w, auto& cx) { w.forget_session(sid(c.forget), cx); });
    EXPECT_EQ(v().tabs, c.after);
    EXPECT_EQ(v().active_tab, c.active_after);
    if (c.focused_after) {
      EXPECT_EQ(v().focused_session, sid(*c.focused_after));
      EXPECT_TRUE(v().panes.contains(sid(*c.focused_after)));
    } else {
      EXPECT_FALSE(v().focused_session);
    }
    // Focus is pending after the forget exactly when the forgotten session was the focused one,
    // including the last-session case where no focus remains.
    EXPECT_EQ(v().focus_pending, std::string_view(c.forget) == c.focused);
    EXPECT_FALSE(v().panes.contains(sid(c.forget)));
    EXPECT_FALSE(v().attach_retry_at.contains(sid(c.forget)));
    for (const auto& s : v().snapshot.sessions) EXPECT_NE(s.id, sid(c.forget));
    // arrange appends records and never clears panes, so both are emptied before the next case.
    act([](WorkspaceView& w, auto&) {
      w.panes.clear();
      w.snapshot.sessions.clear();
    });
  }
}

TEST_F(TabsFocus, DockingASessionMovesItIntoASplitOfTheActiveTab) {
  // Alone in a tab before the active one: that tab goes and the active tab keeps its place.
  arrange({tab({"ses_a"}), tab({"ses_b"}), tab({"ses_c"})}, 2, "ses_c");
  act([](WorkspaceView& w, auto& cx) {
    // ses_a, alone in tab 0, is split down into the active tab at 0.5 with ses_c first; its
    // emptied tab goes, so the index falls from 2 to 1.
    w.split_into_active_tab(sid("ses_a"), SplitDirection::down, cx);
  });
  ASSERT_EQ(v().tabs.size(), 2u);
  EXPECT_EQ(v().active_tab, 1u);
  EXPECT_EQ(v().tabs[1].root,
            SplitNode::split(SplitDirection::down, 0.5f, SplitNode::leaf(sid("ses_c")),
                             SplitNode::leaf(sid("ses_a"))));
  EXPECT_EQ(v().tabs[1].focused, sid("ses_a"));
  EXPECT_EQ(v().focused_session, sid("ses_a"));
  EXPECT_TRUE(v().panes.contains(sid("ses_a")));

  // One of two panes of another tab: that tab keeps its other pane.
  arrange({tab({"ses_a", "ses_b"}, "ses_b"), tab({"ses_c"})}, 1, "ses_c");
  act([](WorkspaceView& w, auto& cx) {
    // ses_b leaves the split in tab 0, which keeps ses_a, and is placed right of ses_c with focus
    // on it.
    w.split_into_active_tab(sid("ses_b"), SplitDirection::right, cx);
  });
  EXPECT_EQ(v().tabs, (std::vector{tab({"ses_a"}), tab({"ses_c", "ses_b"}, "ses_b")}));
  EXPECT_EQ(v().active_tab, 1u);

  // Already in the active tab: only selected.
  act([](WorkspaceView& w, auto& cx) {
    // ses_c is already in the active tab, so the tree is unchanged and only the focus moves to it.
    w.split_into_active_tab(sid("ses_c"), SplitDirection::down, cx);
  });
  EXPECT_EQ(v().tabs, (std::vector{tab({"ses_a"}), tab({"ses_c", "ses_b"}, "ses_c")}));
  EXPECT_EQ(v().focused_session, sid("ses_c"));

  // No active tab: the session is selected in a tab of its own.
  arrange({}, std::nullopt, std::nullopt);
  act([](WorkspaceView& w, auto& cx) {
    // With no active tab, the call falls back to selecting, which opens a tab of its own for
    // ses_z.
    w.split_into_active_tab(sid("ses_z"), SplitDirection::down, cx);
  });
  EXPECT_EQ(v().tabs, (std::vector{tab({"ses_z"})}));
  EXPECT_EQ(v().active_tab, 0u);
}

TEST_F(TabsFocus, UpsertReplacesInPlaceOrAppends) {
  act([](WorkspaceView& w, auto& cx) {
    w.upsert_session(session("ses_a", "one"), cx);
    w.upsert_session(session("ses_b", "two"), cx);
    // A record whose id is already present replaces the old one at its index, and a new id is
    // appended, so ses_a stays first with the new title.
    w.upsert_session(session("ses_a", "renamed"), cx);
  });
  ASSERT_EQ(v().snapshot.sessions.size(), 2u);
  EXPECT_EQ(v().snapshot.sessions[0].title, "renamed");
  EXPECT_EQ(v().snapshot.sessions[1].id, sid("ses_b"));
}

}  // namespace
}  // namespace wexl::ui::testing
