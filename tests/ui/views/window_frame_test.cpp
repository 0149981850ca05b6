// The frame's layout, presses and pixels on the offscreen renderer: tab widths and labels, the
// zoom indicator, the pane area's texts, the title bar's colours, the new-session button's
// request, and the project context menu.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/ui/views/frame_fixture.h"
#include "ui/theme/theme_sets.h"
#include "ui/views/project_menu.h"
#include "ui/views/title_bar.h"

namespace wexl::ui {
namespace {

using FrameLayoutTest = FrameTest;

constexpr const char* kLong = "a session title long enough to need far more than the tab";

// ses_l and ses_m carry the same long title, yet the split tab of two panes is expected wider
// (268) than the one-pane tab (210), so a tab's width depends on its pane count as well as its
// title; every tab also takes the full title bar height.
TEST_F(FrameLayoutTest, TabsKeepTheirWidthLimits) {
  add_session("ses_a", "A");
  add_session("ses_l", kLong);
  add_session("ses_m", kLong);
  add_tab({"ses_a"});
  add_tab({"ses_l"});
  add_tab({"ses_m", "ses_l"});
  EXPECT_EQ(bounds("tab-0-ses_a").width, 124);
  EXPECT_EQ(bounds("tab-1-ses_l").width, 210);
  EXPECT_EQ(bounds("tab-2-ses_m").width, 268);
  EXPECT_EQ(bounds("tab-0-ses_a").height, kTitleBarHeight);
}

// Labels come from the tab's panes in order: two titles are joined by " · ", a third and later
// pane become a "+N" count (three panes give "A · B +1"), and a pane whose session is not listed
// falls back to its id.
TEST_F(FrameLayoutTest, TabLabelsFollowTheirPanes) {
  add_session("ses_a", "A");
  add_session("ses_b", "B");
  add_session("ses_c", "C");
  add_tab({"ses_a", "ses_b", "ses_c"});
  add_tab({"ses_a", "ses_b"});
  add_tab({"ses_b"});
  add_tab({"ses_gone"});
  EXPECT_EQ(text_of("tab-label-0-ses_a"), "A · B +1");
  EXPECT_EQ(text_of("tab-label-1-ses_a"), "A · B");
  EXPECT_EQ(text_of("tab-label-2-ses_b"), "B");
  EXPECT_EQ(text_of("tab-label-3-ses_gone"), "ses_gone");
  // The split mark sits between the kind icon and the label of split tabs only.
  auto left_of = [&](const std::string& tab) { return find(*window.root(), tab)->children[0]; };
  EXPECT_EQ(left_of("tab-0-ses_a").children.size(), 3u);
  EXPECT_EQ(left_of("tab-0-ses_a").children[1].children.at(0).content, "icons/split-right.svg");
  EXPECT_EQ(left_of("tab-2-ses_b").children.size(), 2u);
  // A tab whose session is not listed still gets the terminal icon as its kind icon.
  EXPECT_EQ(left_of("tab-3-ses_gone").children[0].content, "icons/terminal.svg");
}

// The default size is 13: zoom_percent gives none there and otherwise size / 13 × 100 rounded,
// e.g. 14 gives 107.7 → 108, 12 gives 92.3 → 92 and 28 gives 215.4 → 215. Each case is also drawn,
// so the button's text must match the computed percent.
TEST_F(FrameLayoutTest, ZoomIndicatorShowsThePercentageAwayFromTheDefault) {
  struct Case {
    float size;
    std::optional<unsigned> percent;
  };
  for (const Case& c : {Case{14, 108},
                        {12, 92},
                        {9, 69},
                        {28, 215},
                        {13, std::nullopt},
                        // The next size above 13 is already more than the epsilon away.
                        {std::nextafter(13.0f, 14.0f), 100},
                        {13.5f, 104}}) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(zoom_percent(c.size), c.percent);
    act([&](WorkspaceView& w, auto&) { w.appearance.terminal_font_size = c.size; });
    if (c.percent) {
      EXPECT_EQ(text_of("btn-reset-zoom"), std::to_string(*c.percent) + "%");
    } else {
      EXPECT_FALSE(shown("btn-reset-zoom"));
    }
  }
  // Pressing the indicator at 20 resets the size to the default 13, after which the indicator is
  // gone.
  act([](WorkspaceView& w, auto&) { w.appearance.terminal_font_size = 20; });
  press("btn-reset-zoom");
  EXPECT_EQ(v().appearance.terminal_font_size, 13);
  EXPECT_FALSE(shown("btn-reset-zoom"));
}

// With no tab and no launch pending, the pane area shows the shortcut hint over word 0 of the
// current theme, and the colour follows when the appearance switches.
TEST_F(FrameLayoutTest, ThePaneAreaShowsTheHintOrTheLaunch) {
  EXPECT_EQ(text_of("empty-hint"), "⌘T New session  ·  ⇧⌘T Terminal  ·  ⌘O Open folder");
  Rect area = bounds("pane-area");
  EXPECT_EQ(pixel(area.x + 10, area.y + 10), dark_theme().words[0]);
  window.set_appearance(Appearance::Light);
  EXPECT_EQ(pixel(area.x + 10, area.y + 10), light_theme().words[0]);

  // A pending launch replaces the hint and is named both in the pane area and in the tab strip.
  act([](WorkspaceView& w, auto&) { w.launch_status = "X"; });
  EXPECT_EQ(text_of("pane-area-launch"), "Starting X…");
  EXPECT_EQ(text_of("tab-strip-launch"), "Starting X…");
  EXPECT_FALSE(shown("empty-hint"));

  // A tab index past the end draws as no tab.
  add_session("ses_a", "A");
  add_tab({"ses_a"});
  // Clearing the launch and pointing the active index at 1 with only one tab brings the hint back;
  // index 0 hides it again.
  act([](WorkspaceView& w, auto&) {
    w.launch_status.reset();
    w.tab_strip.set_active(1);
  });
  EXPECT_TRUE(shown("empty-hint"));
  act([](WorkspaceView& w, auto&) { w.tab_strip.set_active(0); });
  EXPECT_FALSE(shown("empty-hint"));
}

// Outside the tabs the title bar shows word 3, the active tab word 0 like the pane area, and an
// inactive tab word 3 like the bar; this is checked under both appearances, with a bar height of
// 38.
TEST_F(FrameLayoutTest, TitleBarAndActiveTabColours) {
  add_session("ses_a", "A");
  add_session("ses_b", "B");
  add_tab({"ses_a"});
  add_tab({"ses_b"});
  act([](WorkspaceView& w, auto&) { w.tab_strip.set_active(0); });
  for (Appearance a : {Appearance::Dark, Appearance::Light}) {
    window.set_appearance(a);
    const Theme& t = a == Appearance::Dark ? dark_theme() : light_theme();
    Rect bar = bounds("title-bar");
    EXPECT_EQ(bar.height, 38);
    EXPECT_EQ(pixel(bar.right() - 100, bar.y + 10), t.words[3]);
    Rect active = bounds("tab-0-ses_a");
    Rect inactive = bounds("tab-1-ses_b");
    EXPECT_EQ(pixel(active.x + 4, active.y + 4), t.words[0]);
    EXPECT_EQ(pixel(inactive.x + 4, inactive.y + 4), t.words[3]);
  }
}

TEST_F(FrameLayoutTest, TabPressesSelectOrClose) {
  add_session("ses_a", "A");
  add_session("ses_b", "B");
  add_tab({"ses_a"});
  add_tab({"ses_b"});
  act([](WorkspaceView& w, auto&) { w.tab_strip.set_active(0); });
  // Drains whatever the setup recorded, so the counts below see only the presses.
  take_actions();
  // A left press on an inactive tab decides exactly one SelectSession, for that tab's session.
  press("tab-1-ses_b", MouseButton::Left, {}, 20);
  auto acts = take_actions();
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0].op, WindowOp::SelectSession);
  EXPECT_EQ(acts[0].session, sid("ses_b"));

  // The close button of an inactive tab closes its session without selecting the tab.
  press("tab-x-1-ses_b");
  acts = take_actions();
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0].op, WindowOp::CloseSession);
  EXPECT_EQ(acts[0].session, sid("ses_b"));
}

// The close button starts at opacity 0 and carries a group-hover rule naming its tab's group with
// opacity 1, so it appears while the pointer is anywhere over the tab; moving the pointer 10 px
// into the tab marks that group hovered.
TEST_F(FrameLayoutTest, TheCloseButtonShowsOnlyOverItsTab) {
  add_session("ses_a", "A");
  add_tab({"ses_a"});
  auto opacity = [&] { return find(*window.root(), "tab-x-0-ses_a")->group_hover.at(0); };
  EXPECT_EQ(find(*window.root(), "tab-x-0-ses_a")->style.opacity, 0);
  EXPECT_EQ(opacity().first, "tab-grp-0-ses_a");
  EXPECT_EQ(opacity().second.opacity, 1);
  window.mouse_move({bounds("tab-0-ses_a").x + 10, 10}, {});
  EXPECT_TRUE(window.hover().groups.contains("tab-grp-0-ses_a"));
}

// The current host's directory and the current folder are what every launcher request below must
// carry.
TEST_F(FrameLayoutTest, TheNewSessionButtonAnchorsTheLauncherAtThePress) {
  act([](WorkspaceView& w, auto&) {
    w.projects.host_dirs[local_host_id()] = "/work/here";
    w.projects.current_folder = *FolderId::parse("fld_here");
  });
  Rect b = bounds("tab-bar-new");
  struct Case {
    MouseButton button;
    Modifiers m;
    bool forced;
  };
  // A plain left press asks for a normal launch; Control with the left button, or the right button
  // alone, sets forced. A press 5 px into the button puts the anchor at its x + 5 − 12 and at y
  // 42.
  for (const Case& c : {Case{MouseButton::Left, {}, false},
                        {MouseButton::Left, {.control = true}, true},
                        {MouseButton::Right, {}, true}}) {
    press("tab-bar-new", c.button, c.m, 5, 5);
    auto acts = take_actions();
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].op, WindowOp::NewSession);
    EXPECT_EQ(acts[0].forced, c.forced);
    EXPECT_EQ(acts[0].host, local_host_id());
    EXPECT_EQ(acts[0].dir, "/work/here");
    EXPECT_EQ(acts[0].folder, FolderId::parse("fld_here").value());
    EXPECT_EQ(acts[0].at, (Point{b.x + 5 - 12, 42}));
    // Closes the launcher so the next case's press starts from a closed one.
    act([](WorkspaceView& w, auto&) { w.overlays.close(OverlayKind::Launcher); });
  }
  // The anchor never goes left of 8 px, whatever the press.
  EXPECT_EQ(project_menu_origin({0, 0}, {1024, 768}), (Point{8, 8}));
}

// Fourteen tabs overflow the strip, so it has room to scroll.
TEST_F(FrameLayoutTest, AVerticalWheelScrollsTheTabStripSideways) {
  for (int i = 0; i < 14; ++i) {
    std::string id = "ses_t" + std::to_string(i);
    add_session(id.c_str(), "T");
    add_tab({id.c_str()});
  }
  float first = bounds("tab-0-ses_t0").x;
  Rect strip = bounds("tab-strip-scroll");
  // A negative vertical delta moves the tabs left; the large positive one that follows brings the
  // first tab back exactly to where it started, so the scroll stops at the start and not past it.
  window.scroll(
      ScrollEvent{.position = {strip.x + 40, 19}, .delta = {0, -3}, .unit = ScrollUnit::Lines});
  EXPECT_LT(bounds("tab-0-ses_t0").x, first);
  window.scroll(
      ScrollEvent{.position = {strip.x + 40, 19}, .delta = {0, 30}, .unit = ScrollUnit::Lines});
  EXPECT_EQ(bounds("tab-0-ses_t0").x, first);
}

// Anchored at (1000, 700) in a 1024 × 768 window, the card is moved to (832, 678) so it stays
// inside; an origin that fits is kept as given, and a window too small for the card sends it to
// (8, 8).
TEST_F(FrameLayoutTest, TheProjectMenuStaysInsideTheWindow) {
  window.set_content_size({1024, 768});
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(
        ProjectMenu{.host = local_host_id(), .path = "/p", .anchor_x = 1000, .anchor_y = 700});
  });
  Rect card = bounds("project-context-menu-card");
  EXPECT_EQ(card.x, 832);
  EXPECT_EQ(card.y, 678);
  EXPECT_EQ(card.width, kProjectMenuWidth);
  EXPECT_EQ(project_menu_origin({50, 60}, {1024, 768}), (Point{50, 60}));
  EXPECT_EQ(project_menu_origin({50, 60}, {100, 50}), (Point{8, 8}));
}

// The pin key is the host id and the path joined by a colon; each press of the toggle flips
// whether the key is present and closes the menu, and reopening shows the opposite label.
TEST_F(FrameLayoutTest, PinningFromTheMenuFlipsTheProjectKey) {
  const ProjectMenu menu{.host = local_host_id(), .path = "/src/app", .name = "app"};
  act([&](WorkspaceView& w, auto&) { w.overlays.open(menu); });
  auto label = [&] { return find(*window.root(), "proj-menu-toggle-pin")->children[1].content; };
  EXPECT_EQ(label(), "Pin project");
  press("proj-menu-toggle-pin");
  EXPECT_TRUE(v().projects.pinned_projects.contains("hst_local:/src/app"));
  EXPECT_FALSE(v().overlays.get<ProjectMenu>());

  act([&](WorkspaceView& w, auto&) { w.overlays.open(menu); });
  EXPECT_EQ(label(), "Unpin project");
  press("proj-menu-toggle-pin");
  EXPECT_FALSE(v().projects.pinned_projects.contains("hst_local:/src/app"));
}

// Presses of either button on the card leave the menu open, while a mouse-down of either button at
// (900, 600), outside the card, closes it; the menu is reopened after each so the second button
// also has one to close.
TEST_F(FrameLayoutTest, TheMenuBackdropClosesAndTheCardKeepsIt) {
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(
        ProjectMenu{.host = local_host_id(), .path = "/p", .anchor_x = 300, .anchor_y = 200});
  });
  press("project-context-menu-card", MouseButton::Right, {}, 92, 40);  // on the separator
  press("project-context-menu-card", MouseButton::Left, {}, 92, 40);
  EXPECT_TRUE(v().overlays.get<ProjectMenu>());
  for (MouseButton b : {MouseButton::Left, MouseButton::Right}) {
    window.mouse_down(MouseEvent{.button = b, .position = {900, 600}});
    EXPECT_FALSE(v().overlays.get<ProjectMenu>());
    act([](WorkspaceView& w, auto&) {
      w.overlays.open(ProjectMenu{.host = local_host_id(), .path = "/p"});
    });
  }
}

// The delete entry copies each field of the menu's project (name, path, host, folder, sessions)
// into the pending delete, closes the menu, opens no other overlay and gives the keys to the
// confirmation.
TEST_F(FrameLayoutTest, DeleteProjectAsksForConfirmation) {
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(ProjectMenu{.host = *HostId::parse("hst_box"),
                                .path = "/srv/app",
                                .name = "app",
                                .folder_id = *FolderId::parse("fld_app"),
                                .session_ids = {sid("ses_a"), sid("ses_b")}});
  });
  press("proj-menu-delete");
  const WorkspaceView& w = v();
  ASSERT_TRUE(w.overlays.get<PendingProjectDelete>());
  EXPECT_EQ(w.overlays.get<PendingProjectDelete>()->name, "app");
  EXPECT_EQ(w.overlays.get<PendingProjectDelete>()->path, "/srv/app");
  EXPECT_EQ(w.overlays.get<PendingProjectDelete>()->host.str(), "hst_box");
  EXPECT_EQ(w.overlays.get<PendingProjectDelete>()->folder_id, FolderId::parse("fld_app").value());
  EXPECT_EQ(w.overlays.get<PendingProjectDelete>()->session_ids,
            (std::vector<SessionId>{sid("ses_a"), sid("ses_b")}));
  EXPECT_FALSE(w.overlays.get<ProjectMenu>());
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::Launcher));
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::Settings));
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_TRUE(window.is_focused(w.delete_confirm_focus));
  EXPECT_TRUE(shown("confirm-delete-project-modal"));
}

// With the sidebar hidden its reopen button lies wholly within the title bar's height; pressing it
// shows the sidebar again.
TEST_F(FrameLayoutTest, HidingTheSidebarPutsTheReopenButtonInTheTitleBar) {
  EXPECT_TRUE(shown("sidebar"));
  EXPECT_FALSE(shown("btn-reopen-sidebar"));
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_sidebar(cx); });
  EXPECT_FALSE(shown("sidebar"));
  Rect reopen = bounds("btn-reopen-sidebar");
  EXPECT_LT(reopen.bottom(), kTitleBarHeight);
  press("btn-reopen-sidebar");
  EXPECT_TRUE(v().appearance.sidebar_visible);
}

// With the inspector toggled on, focusing ses_a before it is listed leaves the pane area as wide
// as before; once the session exists the inspector takes 260 px from it.
TEST_F(FrameLayoutTest, TheInspectorNeedsAListedFocusedSession) {
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_inspector(cx); });
  float wide = bounds("pane-area").width;
  act([](WorkspaceView& w, auto&) { w.tab_strip.set_focused(sid("ses_a")); });
  EXPECT_EQ(bounds("pane-area").width, wide);
  add_session("ses_a", "A");
  EXPECT_EQ(bounds("pane-area").width, wide - 260);
}

}  // namespace
}  // namespace wexl::ui
