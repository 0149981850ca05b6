// The window-wide keys sent through the frame's root: which shortcut row decides, which keys
// go on unhandled, and Escape closing the topmost overlay. Where the operation a row calls has
// its effect elsewhere the recorded decision is checked; toggles, theme and font size by their
// effect on the view.

#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/views/frame_fixture.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui {
namespace {

// The platform modifier, written ⌘ in the test names and comments.
constexpr Modifiers kCmd{.platform = true};
constexpr Modifiers kShiftCmd{.shift = true, .platform = true};
constexpr Modifiers kCtrl{.control = true};

using KeysTest = FrameTest;

// Each overlay is opened on top of the last without closing it, and ⌘Q is handled in every state;
// quits reaches 3, one per state.
TEST_F(KeysTest, CmdQQuitsWhateverIsOpen) {
  const std::function<void(WorkspaceView&)> states[] = {
      [](WorkspaceView& w) { w.overlays.open(PendingProjectDelete{.name = "p"}); },
      [](WorkspaceView& w) { w.overlays.open(FolderPickerOpen{}); },
      [](WorkspaceView& w) { w.overlays.open(SettingsOpen{}); },
  };
  for (const auto& open : states) {
    act([&](WorkspaceView& w, auto&) { open(w); });
    EXPECT_TRUE(key("q", kCmd));
  }
  EXPECT_EQ(quits, 3);
}

// With the delete dialog or the picker open, only ⌘Q acts; the others travel on.
TEST_F(KeysTest, ADialogOrThePickerBlocksEveryOtherShortcut) {
  const std::function<void(WorkspaceView&)> states[] = {
      [](WorkspaceView& w) { w.overlays.open(PendingProjectDelete{.name = "p"}); },
      [](WorkspaceView& w) { w.overlays.open(FolderPickerOpen{}); },
  };
  // Two listed sessions with the first focused give ⌘W and the tab rows something to act on, so an
  // empty record shows the keys were held back rather than having nothing to do.
  add_session("ses_a", "A");
  add_tab({"ses_a"});
  add_session("ses_b", "B");
  add_tab({"ses_b"});
  act([](WorkspaceView& w, auto&) { w.tab_strip.set_focused(sid("ses_a")); });
  for (const auto& open : states) {
    act([&](WorkspaceView& w, auto&) { open(w); });
    for (auto [name, m] : {std::pair{",", kCmd},
                           {"t", kCmd},
                           {"w", kCmd},
                           {"l", kShiftCmd},
                           {"0", kCmd},
                           {"tab", kCtrl},
                           {"b", kCmd}}) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(key(name, m));
    }
    // Both are closed after each state so the picker is tested alone, not beneath the dialog.
    act([](WorkspaceView& w, auto&) {
      w.overlays.close(OverlayKind::DeleteConfirm);
      w.overlays.close(OverlayKind::FolderPicker);
    });
  }
  // No action was recorded, ⌘, opened no settings and ⌘B did not hide the sidebar.
  EXPECT_TRUE(take_actions().empty());
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_TRUE(v().appearance.sidebar_visible);
}

// Under the settings modal every listed row goes unhandled and decides nothing, even with a
// focused session; the zoom keys, ⇧⌘L and ⌘, still act.
TEST_F(KeysTest, WithSettingsOpenOnlyTheModalsKeysAct) {
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(SettingsOpen{});
    w.appearance.terminal_font_size = 15;
    w.tab_strip.set_focused(sid("ses_a"));
  });
  for (auto [name, m] : {std::pair{"t", kCmd},
                         {"w", kCmd},
                         {"b", kCmd},
                         {"k", kCmd},
                         {"o", kCmd},
                         {"j", kCmd},
                         {"i", kCmd},
                         {"d", kCmd},
                         {"[", kCmd},
                         {"]", kCmd},
                         {"tab", kCtrl},
                         {"l", kCmd}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(key(name, m));
  }
  EXPECT_TRUE(take_actions().empty());
  EXPECT_TRUE(v().appearance.sidebar_visible);
  EXPECT_FALSE(v().appearance.inspector_visible);

  // From 15: ⌘= gives 16, ⌘- gives back 15, and ⌘0 resets to the default 13.
  EXPECT_TRUE(key("=", kCmd));
  EXPECT_EQ(v().appearance.terminal_font_size, 16);
  EXPECT_TRUE(key("-", kCmd));
  EXPECT_EQ(v().appearance.terminal_font_size, 15);
  EXPECT_TRUE(key("0", kCmd));
  EXPECT_EQ(v().appearance.terminal_font_size, 13);
  ThemeMode before = v().appearance.theme_mode;
  // The theme toggle leaves settings open.
  EXPECT_TRUE(key("l", kShiftCmd));
  EXPECT_NE(v().appearance.theme_mode, before);
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));

  // The same ⌘, that opens the modal also closes it.
  EXPECT_TRUE(key(",", kCmd));
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));
}

// Opening settings closes the project menu and the launcher, drops the old settings status and
// moves the focus onto the modal.
TEST_F(KeysTest, CmdCommaOpensSettingsClosingTheMenuAndTheLauncher) {
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(ProjectMenu{.host = local_host_id(), .path = "/p"});
    w.overlays.open(LauncherMenu{});
    w.settings.status = SettingsStatus{"old", true};
  });
  EXPECT_TRUE(key(",", kCmd));
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_FALSE(v().overlays.get<ProjectMenu>());
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_FALSE(v().settings.status);
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
}

// The size is bounded to 9 through 28: ⌘= at 28 and ⌘- at 9 leave it unchanged but are still
// handled; + and _ act as = and -; ⌘0 resets to 13 from either end.
TEST_F(KeysTest, FontSizeStaysWithinItsLimits) {
  struct Case {
    float from;
    const char* key;
    float expected;
  };
  for (const Case& c :
       {Case{28, "=", 28}, {27, "+", 28}, {9, "-", 9}, {10, "_", 9}, {9, "0", 13}, {28, "0", 13}}) {
    SCOPED_TRACE(c.key);
    act([&](WorkspaceView& w, auto&) { w.appearance.terminal_font_size = c.from; });
    EXPECT_TRUE(key(c.key, kCmd));
    EXPECT_EQ(v().appearance.terminal_font_size, c.expected);
  }
}

// Under Auto the toggle goes to the mode opposite to what the dark system showed, Light, and the
// next press to Dark, with the theme following each time.
TEST_F(KeysTest, ThemeToggleFromAutoUnderADarkSystem) {
  window.set_appearance(Appearance::Dark);
  ASSERT_EQ(v().appearance.theme_mode, ThemeMode::Auto);
  EXPECT_TRUE(key("l", kShiftCmd));
  EXPECT_EQ(v().appearance.theme_mode, ThemeMode::Light);
  EXPECT_EQ(v().appearance.theme, light_theme());
  EXPECT_TRUE(key("l", kShiftCmd));
  EXPECT_EQ(v().appearance.theme_mode, ThemeMode::Dark);
  EXPECT_EQ(v().appearance.theme, dark_theme());
}

// ⌘T decides a NewSession for the active host's directory and the current folder, not forced,
// anchored at (274, 42) while the sidebar is shown.
TEST_F(KeysTest, CmdTOpensTheLauncherBesideTheSidebarAndClosesAnOpenOne) {
  act([](WorkspaceView& w, auto&) {
    w.projects.active_host = *HostId::parse("hst_box");
    w.projects.host_dirs[w.projects.active_host] = "/srv/app";
    w.projects.current_folder = *FolderId::parse("fld_app");
  });
  EXPECT_TRUE(key("t", kCmd));
  auto acts = take_actions();
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0].op, WindowOp::NewSession);
  EXPECT_EQ(acts[0].host.str(), "hst_box");
  EXPECT_EQ(acts[0].dir, "/srv/app");
  EXPECT_EQ(acts[0].folder, FolderId::parse("fld_app").value());
  EXPECT_FALSE(acts[0].forced);
  EXPECT_EQ(acts[0].at, (Point{274, 42}));
  // Nothing is starred, so the launcher opened; ⌘T again closes it.
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Launcher));
  // With the launcher open, ⌘T decides CloseLauncher instead and the launcher closes.
  EXPECT_TRUE(key("t", kCmd));
  EXPECT_EQ(take_actions().at(0).op, WindowOp::CloseLauncher);
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));

  act([](WorkspaceView& w, auto&) { w.appearance.sidebar_visible = false; });
  // With the sidebar hidden the anchor moves 190 px left, to (84, 42).
  EXPECT_TRUE(key("t", kCmd));
  EXPECT_EQ(take_actions().at(0).at, (Point{84, 42}));

  // A launcher opened directly rather than by ⌘T is closed the same way.
  act([](WorkspaceView& w, auto&) { w.overlays.open(LauncherMenu{}); });
  EXPECT_TRUE(key("t", kCmd));
  EXPECT_EQ(take_actions().at(0).op, WindowOp::CloseLauncher);

  // ⇧⌘T shuts the launcher without giving it the focus back, and starts a terminal here.
  EXPECT_TRUE(key("t", kShiftCmd));
  EXPECT_EQ(take_actions().at(0).op, WindowOp::NewTerminalHere);
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
}

// The session is read at the press: with nothing focused the row is still handled and decides its
// operation with no session; with ses_f focused, though it is not listed, the same row names it.
TEST_F(KeysTest, SessionShortcutsNameTheFocusedSessionAndAreConsumedWithoutOne) {
  for (auto [name, m, op] :
       {std::tuple{"w", kCmd, WindowOp::CloseSession},
        {"d", Modifiers{.alt = true, .shift = true, .platform = true}, WindowOp::DetachSession}}) {
    SCOPED_TRACE(name);
    act([](WorkspaceView& w, auto&) { w.tab_strip.set_focused(std::nullopt); });
    EXPECT_TRUE(key(name, m));
    auto acts = take_actions();
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].op, op);
    EXPECT_FALSE(acts[0].session);
    act([](WorkspaceView& w, auto&) { w.tab_strip.set_focused(sid("ses_f")); });
    EXPECT_TRUE(key(name, m));
    EXPECT_EQ(take_actions().at(0).session, sid("ses_f"));
  }
}

// Control turns the split into an agent split and keeps it to the right even with Shift, which on
// its own picks down; Option changes nothing.
TEST_F(KeysTest, CmdDVariantsChooseDirectionAndKind) {
  struct Case {
    const char* name;
    Modifiers m;
    SplitDirection direction;
    bool terminal;
  };
  const Case cases[] = {
      {"⌘D", kCmd, SplitDirection::right, true},
      {"⇧⌘D", kShiftCmd, SplitDirection::down, true},
      {"⌃⌘D", {.control = true, .platform = true}, SplitDirection::right, false},
      {"⌃⇧⌘D", {.control = true, .shift = true, .platform = true}, SplitDirection::right, false},
      {"⌥⌘D", {.alt = true, .platform = true}, SplitDirection::right, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(key("d", c.m));
    auto acts = take_actions();
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].op, WindowOp::SplitFocused);
    EXPECT_EQ(acts[0].direction, c.direction);
    EXPECT_EQ(acts[0].terminal, c.terminal);
  }
}

// ⌘J appears twice so the peer bar is opened and closed again before the checks after the loop.
TEST_F(KeysTest, EachRemainingRowDecidesItsOperation) {
  struct Case {
    const char* name;
    Modifiers m;
    WindowOp op;
    bool backward = false;
  };
  const Case cases[] = {
      {"o", kCmd, WindowOp::OpenFolderPicker},
      {"j", kCmd, WindowOp::ToggleSwarmBar},
      {"j", kCmd, WindowOp::ToggleSwarmBar},
      {"i", kCmd, WindowOp::ToggleInspector},
      {"[", kCmd, WindowOp::CyclePaneFocus, true},
      {"]", kCmd, WindowOp::CyclePaneFocus, false},
      {"tab", kCtrl, WindowOp::SwitchTab, false},
      {"tab", {.control = true, .shift = true}, WindowOp::SwitchTab, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(key(c.name, c.m));
    auto acts = take_actions();
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].op, c.op);
    EXPECT_EQ(acts[0].backward, c.backward);
    // ⌘O opened the picker, which holds back every other shortcut until it closes.
    if (c.op == WindowOp::OpenFolderPicker) {
      EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
      act([](WorkspaceView& w, auto&) { w.overlays.close(OverlayKind::FolderPicker); });
    }
  }
  // ⌘J twice opened the peer bar and closed it again; once more opens it with the keys on its
  // input. ⌘I showed the inspector; again hides it.
  EXPECT_FALSE(v().overlays.peer_bar().open);
  EXPECT_TRUE(key("j", kCmd));
  EXPECT_TRUE(v().overlays.peer_bar().open);
  EXPECT_TRUE(window.is_focused(v().swarm_focus));
  EXPECT_TRUE(v().appearance.inspector_visible);
  EXPECT_TRUE(key("i", kCmd));
  EXPECT_FALSE(v().appearance.inspector_visible);
}

// Ctrl-Tab wraps at both ends: from tab 2, forward gives 0 and backward gives 1. With no active
// tab the strip counts from tab 0, so forward gives 1 and backward wraps to 2.
TEST_F(KeysTest, CtrlTabWrapsThroughTheTabs) {
  for (const char* id : {"ses_a", "ses_b", "ses_c"}) {
    add_session(id, id);
    add_tab({id});
  }
  struct Case {
    std::optional<size_t> active;
    bool shift;
    size_t expected;
  };
  for (const Case& c :
       {Case{2, false, 0}, {2, true, 1}, {std::nullopt, false, 1}, {std::nullopt, true, 2}}) {
    act([&](WorkspaceView& w, auto&) { w.tab_strip.set_active(c.active); });
    EXPECT_TRUE(key("tab", {.control = true, .shift = c.shift}));
    EXPECT_EQ(v().tab_strip.active(), c.expected);
  }
}

// ⌘B toggles the sidebar, here off, and ⌘K shows it and focuses the filter; the focus is then
// moved back to the view so ⌘F is seen to take it again.
TEST_F(KeysTest, SidebarKeysShowItAndFocusTheFilter) {
  EXPECT_TRUE(key("b", kCmd));
  EXPECT_FALSE(v().appearance.sidebar_visible);
  EXPECT_TRUE(key("k", kCmd));
  EXPECT_TRUE(v().appearance.sidebar_visible);
  EXPECT_TRUE(window.is_focused(v().sidebar_filter_focus));
  window.focus(v().focus_handle);
  EXPECT_TRUE(key("f", kCmd));
  EXPECT_TRUE(v().appearance.sidebar_visible);  // ⌘F never hides it
  EXPECT_TRUE(window.is_focused(v().sidebar_filter_focus));
}

// Rows match their exact modifiers: ⌘L is not the ⇧⌘L toggle and Control-T is not ⌘T, and Escape
// with nothing open goes on; none of these records an action.
TEST_F(KeysTest, KeysNoRowNamesTravelOn) {
  for (auto [name, m] : {std::pair{"x", kCmd},
                         {"l", kCmd},
                         {"enter", kCmd},
                         {"a", Modifiers{}},
                         {"tab", Modifiers{}},
                         {"escape", Modifiers{}},
                         {"t", kCtrl}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(key(name, m));
  }
  EXPECT_TRUE(take_actions().empty());
}

// Each Escape closes one overlay, topmost first: the delete dialog before the peer bar, with the
// focus returning to the view.
TEST_F(KeysTest, EscapeClosesOnlyTheTopmostOverlay) {
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(PendingProjectDelete{.name = "p", .host = local_host_id()});
    w.overlays.set_peer_bar_open(true);
  });
  EXPECT_TRUE(key("escape"));
  EXPECT_FALSE(v().overlays.get<PendingProjectDelete>());
  EXPECT_TRUE(v().overlays.peer_bar().open);
  EXPECT_TRUE(window.is_focused(v().focus_handle));
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(ProjectMenu{.host = local_host_id(), .path = "/p"});
  });
  // Escape with Option and Shift still counts, closing the project menu while the peer bar stays.
  EXPECT_TRUE(key("escape", {.alt = true, .shift = true}));
  EXPECT_FALSE(v().overlays.get<ProjectMenu>());
  EXPECT_TRUE(v().overlays.peer_bar().open);

  act([](WorkspaceView& w, auto&) {
    w.overlays.open(SettingsOpen{});
    w.settings.begin_edit_account(AccountSummary{.alias = "claude:work"});
    w.settings.begin_edit_target(TargetSummary{.id = *HostId::parse("hst_box")});
    w.overlays.set_peer_bar_open(true);
  });
  // Inside settings the account edit closes first, then the target edit, then settings itself,
  // with the modal keeping the focus in between.
  EXPECT_TRUE(key("escape"));
  EXPECT_FALSE(v().settings.editing_account);
  EXPECT_TRUE(v().settings.editing_target);
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
  EXPECT_TRUE(key("escape"));
  EXPECT_FALSE(v().settings.editing_target);
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_TRUE(key("escape"));
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));

  act([](WorkspaceView& w, auto&) { w.overlays.open(LauncherMenu{}); });
  take_actions();
  // The launcher's closing is recorded as the escape step CloseLauncher, after which the peer bar
  // is the last overlay left to close.
  EXPECT_TRUE(key("escape"));
  EXPECT_EQ(take_actions().at(0).escape, EscapeStep::CloseLauncher);
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_TRUE(v().overlays.peer_bar().open);
  EXPECT_TRUE(key("escape"));
  EXPECT_FALSE(v().overlays.peer_bar().open);
  EXPECT_FALSE(key("escape"));  // nothing open: on to the focused element
}

// Escape with ⌘ or Control goes unhandled and leaves even the delete dialog open.
TEST_F(KeysTest, EscapeWithCmdOrCtrlIsNotOurs) {
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(PendingProjectDelete{.name = "p", .host = local_host_id()});
  });
  EXPECT_FALSE(key("escape", kCmd));
  EXPECT_FALSE(key("escape", kCtrl));
  EXPECT_TRUE(v().overlays.get<PendingProjectDelete>());
}

}  // namespace
}  // namespace wexl::ui
