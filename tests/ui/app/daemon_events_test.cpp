// Applying daemon events to a real root view whose daemon is scripted, one group per event:
// sessions (closed ones, tabs while a split launch is pending, dropped attaches and their
// retry spacing, attention), output, the record lists and their order, the removal cascades,
// the relayed pane commands and the snapshot.

#include <gtest/gtest.h>

#include "support/process_util.h"
#include "tests/ui/app/scripted_view.h"

namespace wexl::ui::testing {
namespace {

using namespace std::chrono_literals;

HostId hid(const char* text) { return *HostId::parse(text); }

AccountSummary account(const char* id, std::string alias, AccountKind kind = AccountKind::model) {
  AccountSummary a;
  a.id = *AccountId::parse(id);
  a.alias = std::move(alias);
  a.kind = kind;
  return a;
}

TargetSummary target(const char* id, std::optional<std::string> default_cwd = std::nullopt) {
  TargetSummary t;
  t.id = hid(id);
  t.display_name = id;
  t.target = target_kind::Ssh{"web", std::nullopt};
  t.default_cwd = std::move(default_cwd);
  return t;
}

FolderSummary folder(const char* id, std::optional<const char*> host,
                     std::optional<std::string> cwd) {
  FolderSummary f;
  f.id = *FolderId::parse(id);
  f.name = id;
  if (host) f.target_id = hid(*host);
  f.cwd = std::move(cwd);
  return f;
}

MailMessage message(int n, const char* to = "ses_a", std::string body = "hi") {
  MailMessage m;
  m.id = *MessageId::parse("msg_" + std::to_string(n));
  m.to_session_id = sid(to);
  m.body = std::move(body);
  return m;
}

SharedEnvVar env_var(std::string name, bool enabled = false) {
  SharedEnvVar v;
  v.name = std::move(name);
  v.enabled = enabled;
  return v;
}

SessionSummary with(SessionSummary s, SessionLifecycle lifecycle,
                    AttentionState attention = AttentionState::idle) {
  s.lifecycle = lifecycle;
  s.attention = attention;
  return s;
}

class DaemonEvents : public ScriptedViewTest {
 protected:
  void SetUp() override { make_view(); }

  void apply(DaemonEvent event) {
    act([&](WorkspaceView& w, auto& cx) { w.apply_daemon_event(std::move(event), cx); });
  }
  // Whether the view asked for a redraw while `f` ran.
  bool redraws(const std::function<void()>& f) {
    settle();
    notified.clear();
    f();
    settle();
    return std::find(notified.begin(), notified.end(), view->id()) != notified.end();
  }
  std::vector<std::string> aliases() const {
    std::vector<std::string> out;
    for (const auto& a : v().link.snapshot.accounts) out.push_back(a.alias);
    return out;
  }
};

TEST_F(DaemonEvents, AnUpdateAfterTheSessionClosedIsIgnoredUntilTheNextSnapshot) {
  apply(session("ses_a"));
  apply(daemon_event::SessionClosed{sid("ses_a")});
  EXPECT_TRUE(v().closed_sessions.contains(sid("ses_a")));
  apply(session("ses_a", "late"));
  EXPECT_TRUE(v().link.snapshot.sessions.empty());
  EXPECT_TRUE(v().tab_strip.tabs().empty());
  apply(daemon_event::FocusSession{sid("ses_a")});
  apply(daemon_event::SplitPane{sid("ses_a"), SplitDirection::down, false});
  EXPECT_TRUE(v().tab_strip.tabs().empty());

  WorkspaceSnapshot snap;
  snap.sessions = {session("ses_a")};
  apply(snap);
  EXPECT_TRUE(v().closed_sessions.empty());
  apply(session("ses_a", "back"));
  ASSERT_EQ(v().link.snapshot.sessions.size(), 1u);
  EXPECT_EQ(v().link.snapshot.sessions[0].title, "back");
}

TEST_F(DaemonEvents, ANewSessionGetsATabOnlyWhileNoSplitLaunchIsPending) {
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });
  act([](WorkspaceView& w, auto&) { w.pending_split_launches = 1; });
  apply(session("ses_b"));
  EXPECT_EQ(v().tab_strip.tabs(), (std::vector{tab({"ses_a"})}));
  EXPECT_EQ(v().link.snapshot.sessions.size(), 1u);

  act([](WorkspaceView& w, auto&) { w.pending_split_launches = 0; });
  EXPECT_TRUE(redraws([&] { apply(session("ses_c")); }));
  EXPECT_EQ(v().tab_strip.tabs(), (std::vector{tab({"ses_a"}), tab({"ses_c"})}));
  EXPECT_EQ(v().tab_strip.active(), 0u);
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_a"));
  // A session already shown gets no second tab.
  apply(session("ses_c", "renamed"));
  EXPECT_EQ(v().tab_strip.tabs().size(), 2u);
}

TEST_F(DaemonEvents, TheFocusedSessionsAttentionIsAnsweredUnlessAModalIsOpen) {
  apply(session("ses_a"));
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });
  struct Case {
    const char* name;
    bool settings;
    bool picker;
    AttentionState stored;
  };
  const Case cases[] = {
      {"settings open", true, false, AttentionState::unread_result},
      {"picker open", false, true, AttentionState::unread_result},
      {"both closed", false, false, AttentionState::idle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    act([&](WorkspaceView& w, auto&) {
      w.overlays.open(std::monostate{});
      if (c.settings) w.overlays.open(SettingsOpen{});
      if (c.picker) w.overlays.open(FolderPickerOpen{});
    });
    apply(with(session("ses_a"), session_lifecycle::Running{}, AttentionState::unread_result));
    EXPECT_EQ(v().link.snapshot.sessions[0].attention, c.stored);
  }
  ASSERT_TRUE(await_requests<request::SessionEvent>(1));
  settle();
  auto sent = frames_of("session_event");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].idempotency_key);
  // Another session's mark is left alone.
  apply(with(session("ses_b"), session_lifecycle::Running{}, AttentionState::needs_input));
  EXPECT_EQ(v().link.snapshot.sessions[1].attention, AttentionState::needs_input);
}

TEST_F(DaemonEvents, ADroppedAttachOfTheFocusedSessionIsRetriedAtMostOnceInTenSeconds) {
  const SessionSummary running = with(session("ses_a"), session_lifecycle::Running{});
  const SessionSummary dropped = with(session("ses_a"), session_lifecycle::Disconnected{});
  apply(running);
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });
  settle();  // drawn, so it attaches
  uint64_t first = v().panes.at(sid("ses_a")).id();

  // First drop: a new pane, attached again.
  apply(dropped);
  ASSERT_TRUE(v().panes.contains(sid("ses_a")));
  uint64_t second = v().panes.at(sid("ses_a")).id();
  EXPECT_NE(second, first);
  EXPECT_TRUE(v().attach_retry_at.contains(sid("ses_a")));
  EXPECT_FALSE(v().status_message);
  ASSERT_TRUE(await_requests<request::SessionAttach>(2));

  // Already disconnected: nothing happens to the pane.
  apply(dropped);
  EXPECT_EQ(v().panes.at(sid("ses_a")).id(), second);

  // Back, then dropping again within 9 s: the pane goes and the user is told.
  apply(running);
  act([](WorkspaceView& w, auto&) {
    w.attach_retry_at[sid("ses_a")] -= 9s;
    w.focus_pending = false;
  });
  auto stored = v().attach_retry_at.at(sid("ses_a"));
  apply(dropped);
  EXPECT_FALSE(v().panes.contains(sid("ses_a")));
  EXPECT_EQ(v().status_message, "SSH attach keeps dropping. Select the tab to retry.");
  EXPECT_TRUE(v().focus_pending);
  EXPECT_EQ(v().attach_retry_at.at(sid("ses_a")), stored);

  // The user selects the tab; a drop 10 s after the last retry retries again.
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });
  settle();
  apply(running);
  act([](WorkspaceView& w, auto&) { w.attach_retry_at[sid("ses_a")] -= 1s; });
  uint64_t shown = v().panes.at(sid("ses_a")).id();
  apply(dropped);
  ASSERT_TRUE(v().panes.contains(sid("ses_a")));
  EXPECT_NE(v().panes.at(sid("ses_a")).id(), shown);
  EXPECT_LT(std::chrono::steady_clock::now() - v().attach_retry_at.at(sid("ses_a")), 5s);
  ASSERT_TRUE(await_requests<request::SessionAttach>(4));
}

TEST_F(DaemonEvents, ADroppedAttachOfAnotherSessionOnlyRemovesItsPane) {
  apply(session("ses_a"));
  apply(session("ses_b"));
  act([](WorkspaceView& w, auto& cx) {
    w.ensure_terminal_pane(sid("ses_b"), cx);
    w.select_session(sid("ses_a"), cx);
  });
  apply(with(session("ses_b"), session_lifecycle::Disconnected{}));
  EXPECT_FALSE(v().panes.contains(sid("ses_b")));
  EXPECT_TRUE(v().panes.contains(sid("ses_a")));
  EXPECT_FALSE(v().status_message);
  EXPECT_FALSE(v().attach_retry_at.contains(sid("ses_b")));
}

TEST_F(DaemonEvents, AClosedSessionLeavesWithItsMessages) {
  apply(session("ses_a"));
  apply(session("ses_b"));
  apply(message(1, "ses_a"));
  apply(message(2, "ses_b"));
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });
  apply(daemon_event::SessionClosed{sid("ses_a")});
  ASSERT_EQ(v().link.snapshot.messages.size(), 1u);
  EXPECT_EQ(v().link.snapshot.messages[0].to_session_id, sid("ses_b"));
  EXPECT_EQ(v().tab_strip.tabs(), (std::vector{tab({"ses_b"})}));
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_b"));
  EXPECT_FALSE(v().panes.contains(sid("ses_a")));
  settle();
  EXPECT_FALSE(v().status_message);
}

TEST_F(DaemonEvents, OutputGoesToThePaneByOffsetAndAGapResyncs) {
  apply(session("ses_a"));
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });
  ASSERT_TRUE(run_until([&] { return !v().panes.at(sid("ses_a")).read().resyncing; }));
  auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };

  EXPECT_FALSE(redraws([&] { apply(daemon_event::PtyOutput{sid("ses_a"), 6, bytes("!!")}); }));
  EXPECT_EQ(v().panes.at(sid("ses_a")).read().applied_offset(), 6u);
  // Output for a session without a pane is dropped.
  apply(daemon_event::PtyOutput{sid("ses_none"), 2, bytes("xx")});
  EXPECT_FALSE(v().panes.contains(sid("ses_none")));

  apply(daemon_event::PtyOutput{sid("ses_a"), 20, bytes("later")});
  EXPECT_TRUE(v().panes.at(sid("ses_a")).read().resyncing);
  ASSERT_TRUE(await_requests<request::SessionAttach>(2));
}

TEST_F(DaemonEvents, ListsReplaceInPlaceOrAppendInTheirOrder) {
  // Accounts are sorted by alias bytes on append; an update keeps its place.
  apply(account("acc_b", "b"));
  apply(account("acc_a", "a"));
  apply(account("acc_ab", "ab"));
  EXPECT_EQ(aliases(), (std::vector<std::string>{"a", "ab", "b"}));
  apply(account("acc_a", "zz"));
  EXPECT_EQ(aliases(), (std::vector<std::string>{"zz", "ab", "b"}));

  apply(env_var("ZED"));
  apply(env_var("ALPHA"));
  apply(env_var("ZED", true));
  ASSERT_EQ(v().link.snapshot.shared_env.size(), 2u);
  EXPECT_EQ(v().link.snapshot.shared_env[0].name, "ALPHA");
  EXPECT_TRUE(v().link.snapshot.shared_env[1].enabled);
  apply(daemon_event::EnvVarRemoved{"ALPHA"});
  EXPECT_EQ(v().link.snapshot.shared_env.size(), 1u);

  apply(target("hst_b"));
  apply(target("hst_a"));
  apply(target("hst_b", "/srv"));
  ASSERT_EQ(v().link.snapshot.targets.size(), 2u);
  EXPECT_EQ(v().link.snapshot.targets[0].default_cwd, "/srv");

  apply(folder("fld_b", std::nullopt, "/b"));
  apply(folder("fld_a", std::nullopt, "/a"));
  EXPECT_TRUE(redraws([&] { apply(folder("fld_b", std::nullopt, "/b2")); }));
  EXPECT_EQ(v().link.snapshot.folders[0].cwd, "/b2");
  EXPECT_EQ(v().link.snapshot.folders[1].id, *FolderId::parse("fld_a"));
}

TEST_F(DaemonEvents, TheNewestTwoHundredMessagesAreKept) {
  for (int n = 1; n <= 200; ++n) apply(message(n));
  apply(message(1, "ses_a", "edited"));
  ASSERT_EQ(v().link.snapshot.messages.size(), 200u);
  EXPECT_EQ(v().link.snapshot.messages[0].body, "edited");
  apply(message(201));
  ASSERT_EQ(v().link.snapshot.messages.size(), 200u);
  EXPECT_EQ(v().link.snapshot.messages.front().id, *MessageId::parse("msg_2"));
  EXPECT_EQ(v().link.snapshot.messages.back().id, *MessageId::parse("msg_201"));
  // The one let go is counted with the older mail that stays with the daemon.
  EXPECT_EQ(v().link.snapshot.older_messages, 1u);
}

TEST_F(DaemonEvents, ASnapshotThatLeftOlderMailBehindSaysSoInTheFooter) {
  WorkspaceSnapshot whole;
  whole.messages = {message(1)};
  apply(whole);
  EXPECT_FALSE(v().status_message);
  WorkspaceSnapshot cut = whole;
  cut.older_messages = 153;
  apply(cut);
  EXPECT_EQ(v().status_message,
            "The window holds only the newest mail: 153 older messages are read with wexl mail "
            "inbox.");
}

TEST_F(DaemonEvents, ARemovedTargetTakesWhatPointedAtItBackHome) {
  wexl::testing::ScopedEnv home("HOME", std::string("/home/tester"));
  apply(target("hst_web"));
  apply(target("hst_db"));
  act([](WorkspaceView& w, auto&) {
    w.projects.active_host = hid("hst_web");
    w.folder_picker.host = hid("hst_web");
    w.folder_picker.show_hosts = true;
    w.folder_picker.brand = ProviderBrand::for_account_provider(AccountProvider::aws);
    w.folder_picker.path = "/remote";
    w.folder_picker.entries = {DirEntryInfo{}};
    w.folder_picker.loading = true;
    w.folder_picker.error = "slow";
    w.folder_picker.generation = 4;
    w.settings.begin_edit_target(target("hst_web", "/x"));
    w.overlays.open(ProjectMenu{hid("hst_web"), "/p", "p", std::nullopt});
  });
  EXPECT_TRUE(redraws([&] { apply(daemon_event::TargetRemoved{hid("hst_web")}); }));
  const WorkspaceView& w = v();
  ASSERT_EQ(w.link.snapshot.targets.size(), 1u);
  EXPECT_EQ(w.projects.active_host, local_host_id());
  EXPECT_EQ(w.folder_picker.host, local_host_id());
  EXPECT_FALSE(w.folder_picker.show_hosts);
  EXPECT_FALSE(w.folder_picker.brand);
  EXPECT_EQ(w.folder_picker.path, "/home/tester");
  EXPECT_TRUE(w.folder_picker.entries.empty());
  EXPECT_FALSE(w.folder_picker.loading);
  EXPECT_FALSE(w.folder_picker.error);
  EXPECT_EQ(w.folder_picker.generation, 5u);
  EXPECT_FALSE(w.settings.editing_target);
  EXPECT_TRUE(w.settings.target_cwd_input.empty());
  EXPECT_FALSE(w.overlays.get<ProjectMenu>());
  apply(target("hst_web", "/x"));
  act([](WorkspaceView& w, auto&) { w.overlays.open(LauncherMenu{.host = hid("hst_web")}); });
  apply(daemon_event::TargetRemoved{hid("hst_web")});
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));

  // What pointed elsewhere stays.
  act([](WorkspaceView& w, auto&) { w.overlays.open(LauncherMenu{}); });
  apply(daemon_event::TargetRemoved{hid("hst_db")});
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Launcher));
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(ProjectMenu{local_host_id(), "/p", "p", std::nullopt});
  });
  apply(daemon_event::TargetRemoved{hid("hst_db")});
  EXPECT_TRUE(v().overlays.get<ProjectMenu>());
  EXPECT_EQ(v().folder_picker.generation, 5u);
}

TEST_F(DaemonEvents, ARemovedAccountMovesTheLastProfileAndClearsAMatchingStar) {
  apply(account("acc_c", "local:box", AccountKind::compute));
  apply(account("acc_m", "claude:default"));
  apply(account("acc_x", "codex:work"));
  act([](WorkspaceView& w, auto&) {
    w.last_agent_profile = "codex:work";
    w.starred_session = starred::Agent{"codex:work"};
  });
  apply(daemon_event::AccountRemoved{*AccountId::parse("acc_x"), "codex:work"});
  EXPECT_EQ(v().last_agent_profile, "claude:default");
  EXPECT_FALSE(v().starred_session);

  // Only compute accounts left: the profile stays; a terminal star stays.
  act([](WorkspaceView& w, auto&) { w.starred_session = starred::Terminal{}; });
  apply(daemon_event::AccountRemoved{*AccountId::parse("acc_m"), "claude:default"});
  EXPECT_EQ(v().last_agent_profile, "claude:default");
  EXPECT_EQ(v().starred_session, StarredSessionChoice(starred::Terminal{}));
  EXPECT_EQ(aliases(), (std::vector<std::string>{"local:box"}));
}

TEST_F(DaemonEvents, ARemovedFolderLeavesItsSessionsAndTheLocations) {
  FolderId gone = *FolderId::parse("fld_gone");
  apply(folder("fld_gone", std::nullopt, "/g"));
  apply(folder("fld_kept", std::nullopt, "/k"));
  SessionSummary in = session("ses_a");
  in.folder_id = gone;
  apply(in);
  act([&](WorkspaceView& w, auto&) {
    w.projects.current_folder = gone;
    w.overlays.open(LauncherMenu{.folder = gone});
  });
  apply(daemon_event::FolderRemoved{gone});
  EXPECT_EQ(v().link.snapshot.folders.size(), 1u);
  EXPECT_FALSE(v().link.snapshot.sessions[0].folder_id);
  EXPECT_FALSE(v().projects.current_folder);
  EXPECT_FALSE(v().overlays.get<LauncherMenu>()->folder);
}

TEST_F(DaemonEvents, RelayedFocusAndSplitActOnlyOnKnownSessions) {
  apply(session("ses_a"));
  apply(session("ses_b"));
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });

  apply(daemon_event::FocusSession{sid("ses_unknown")});
  apply(daemon_event::SplitPane{sid("ses_unknown"), SplitDirection::down, true});
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_a"));
  EXPECT_EQ(v().tab_strip.tabs(), (std::vector{tab({"ses_a"}), tab({"ses_b"})}));

  apply(daemon_event::FocusSession{sid("ses_b")});
  EXPECT_EQ(v().tab_strip.active(), 1u);
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_b"));

  apply(daemon_event::FocusSession{sid("ses_a")});
  apply(daemon_event::SplitPane{sid("ses_b"), SplitDirection::down, true});
  ASSERT_EQ(v().tab_strip.tabs().size(), 1u);
  EXPECT_EQ(v().tab_strip.tabs()[0].root,
            SplitNode::split(SplitDirection::down, 0.5f, SplitNode::leaf(sid("ses_a")),
                             SplitNode::leaf(sid("ses_b"))));
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_b"));
}

TEST_F(DaemonEvents, RelayedSettingsOpenAndCloseWithoutMovingTheRest) {
  act([](WorkspaceView& w, auto&) {
    w.settings.tab = SettingsTab::environment;
    w.settings.status = SettingsStatus{"saved", false};
    w.focus_pending = false;
  });
  apply(daemon_event::OpenSettings{true, std::nullopt});
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_EQ(v().settings.tab, SettingsTab::environment);
  EXPECT_FALSE(v().settings.status);
  EXPECT_TRUE(v().focus_pending);

  act([](WorkspaceView& w, auto&) {
    w.settings.begin_edit_account(account("acc_a", "claude:work"));
    w.settings.env_value_input = "secret";
    w.settings.env_name_input = "NAME";
    w.overlays.open(ProjectMenu{local_host_id(), "/p", "p", std::nullopt});
    w.focus_pending = false;
  });
  apply(daemon_event::OpenSettings{false, SettingsTab::targets});
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_EQ(v().settings.tab, SettingsTab::targets);
  EXPECT_FALSE(v().settings.editing_account);
  EXPECT_TRUE(v().settings.env_value_input.empty());
  EXPECT_EQ(v().settings.env_name_input, "NAME");
  EXPECT_TRUE(v().overlays.get<ProjectMenu>());
  EXPECT_TRUE(v().focus_pending);
}

TEST_F(DaemonEvents, ASnapshotSettlesLocationsAndTheLastProfile) {
  wexl::testing::ScopedEnv home("HOME", std::string("/home/tester"));
  act([](WorkspaceView& w, auto&) {
    w.projects.host_dirs = {{hid("hst_web"), "/kept"}};
    w.last_agent_profile = "codex:gone";
  });
  WorkspaceSnapshot snap;
  snap.targets = {target("hst_local"), target("hst_web", "/new"), target("hst_db", "/db"),
                  target("hst_bare")};
  snap.accounts = {account("acc_c", "local:this-mac", AccountKind::compute),
                   account("acc_m", "claude:default")};
  snap.folders = {folder("fld_a", "hst_db", "/db/app"), folder("fld_b", std::nullopt, "/b")};
  snap.seq = 7;
  snap.detected_env_names = {"PATH"};
  apply(snap);
  EXPECT_EQ(v().projects.host_dirs,
            (std::map<HostId, std::string>{{local_host_id(), "/home/tester"},
                                           {hid("hst_web"), "/kept"},
                                           {hid("hst_db"), "/db/app"},
                                           {hid("hst_bare"), "~"}}));
  EXPECT_EQ(v().projects.current_folder, *FolderId::parse("fld_a"));
  EXPECT_EQ(v().projects.active_host, hid("hst_db"));
  EXPECT_EQ(v().last_agent_profile, "claude:default");
  EXPECT_EQ(v().link.snapshot, snap);

  // The current folder gone: none, and no folders leave it none. A first folder without a
  // host stores its directory for the active host.
  snap.folders.clear();
  apply(snap);
  EXPECT_FALSE(v().projects.current_folder);
  snap.folders = {folder("fld_c", std::nullopt, "/c")};
  apply(snap);
  EXPECT_EQ(v().projects.current_folder, *FolderId::parse("fld_c"));
  EXPECT_EQ(v().projects.active_host, hid("hst_db"));
  EXPECT_EQ(v().projects.host_dirs.at(hid("hst_db")), "/c");
}

TEST_F(DaemonEvents, ASnapshotRebuildsTabsPanesAndFocus) {
  WorkspaceSnapshot snap;
  snap.sessions = {session("ses_a"), session("ses_b"), session("ses_c"), session("ses_d")};
  act([&](WorkspaceView& w, auto& cx) {
    w.link.snapshot = snap;
    w.tab_strip.set_tabs({tab({"ses_a", "ses_b"}, "ses_b"), tab({"ses_c", "ses_d"}, "ses_c")});
    w.select_session(sid("ses_b"), cx);
  });
  settle();  // each tab drawn once, so that all four panes attach
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_c"), cx); });
  ASSERT_TRUE(await_requests<request::SessionAttach>(4));
  ASSERT_TRUE(run_until([&] {
    return std::none_of(v().panes.begin(), v().panes.end(),
                        [](const auto& p) { return p.second.read().resyncing; });
  }));

  // One leaf of the first tab goes, both of the focused tab: the focus moves to the last tab.
  snap.sessions = {session("ses_a"), session("ses_e"),
                   with(session("ses_x"), session_lifecycle::Exited{0})};
  apply(snap);
  EXPECT_EQ(v().tab_strip.tabs(), (std::vector{tab({"ses_a"}), tab({"ses_e"}), tab({"ses_x"})}));
  EXPECT_EQ(v().tab_strip.active(), 2u);
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_x"));
  // Every kept pane attaches again; the exited local session gets none.
  EXPECT_EQ(v().panes.size(), 1u);
  EXPECT_TRUE(v().panes.contains(sid("ses_a")));
  ASSERT_TRUE(await_requests<request::SessionAttach>(5));
  settle();
  EXPECT_EQ(received<request::SessionAttach>().size(), 5u);

  // The focused session kept: its tab becomes active again.
  act([](WorkspaceView& w, auto& cx) { w.select_session(sid("ses_a"), cx); });
  act([](WorkspaceView& w, auto&) { w.tab_strip.set_active(1); });
  apply(snap);
  EXPECT_EQ(v().tab_strip.active(), 0u);
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_a"));

  // Nothing left: nothing focused.
  apply(WorkspaceSnapshot{});
  EXPECT_TRUE(v().tab_strip.tabs().empty());
  EXPECT_TRUE(v().panes.empty());
  EXPECT_FALSE(v().tab_strip.active());
  EXPECT_FALSE(v().tab_strip.focused());
}

}  // namespace
}  // namespace wexl::ui::testing
