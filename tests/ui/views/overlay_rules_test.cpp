// The overlays' rules as the window applies them: each overlay opened the way the user opens it,
// then Escape, a ⌘ shortcut, a printable key and the keyboard focus; and, with only the overlays
// that some view draws, the keys and buttons of the others doing nothing, so that the keyboard
// stays alive.

#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/views/frame_fixture.h"

namespace wexl::ui {
namespace {

constexpr Modifiers kCmd{.platform = true};

using OverlayRulesTest = FrameTest;

struct RuleCase {
  const char* name;
  OverlayKind kind;
  std::function<void()> open;
  bool escape_closes;      // false: Escape travels on
  bool shortcuts_act;      // ⌘B is decoded and consumed
  bool settings_keys_act;  // ⌘0 is decoded and consumed
  std::function<FocusHandle(const WorkspaceView&)> focus;  // after opening
  bool card_stops = false;  // the drawn card ends every key the window does not act on
  bool types = false;       // a printable key goes into the overlay's own filter
};

TEST_F(OverlayRulesTest, EachOverlayAnswersEscapeShortcutsPrintableKeysAndFocus) {
  auto open_menu = [this] {
    act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.open_project_menu(ProjectMenu{.host = local_host_id(), .path = "/p"}, cx);
    });
  };
  const RuleCase cases[] = {
      {"launcher", OverlayKind::Launcher, [this] { EXPECT_TRUE(key("t", kCmd)); }, true, true, true,
       [](const WorkspaceView& w) { return w.launcher_focus; }},
      {"folder picker", OverlayKind::FolderPicker, [this] { EXPECT_TRUE(key("o", kCmd)); }, true,
       false, false, [](const WorkspaceView& w) { return w.folder_picker.filter_focus; }, false,
       true},
      {"settings", OverlayKind::Settings, [this] { EXPECT_TRUE(key(",", kCmd)); }, true, false,
       true, [](const WorkspaceView& w) { return w.settings.modal_focus; }, true},
      {"project menu", OverlayKind::ProjectMenu, open_menu, true, true, true,
       [](const WorkspaceView& w) { return w.focus_handle; }},
      {"delete confirmation", OverlayKind::DeleteConfirm,
       [&] {
         open_menu();
         act([this](WorkspaceView& w, WorkspaceView::Cx& cx) {
           run_window_action(w, WindowAction{.op = WindowOp::AskDeleteProject}, window, cx);
         });
       },
       true, false, false, [](const WorkspaceView& w) { return w.delete_confirm_focus; }},
      {"peer bar", OverlayKind::PeerBar, [this] { EXPECT_TRUE(key("j", kCmd)); }, true, true, true,
       [](const WorkspaceView& w) { return w.swarm_focus; }},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    act([](WorkspaceView& w, auto&) {
      w.overlays.open(std::monostate{});
      w.overlays.set_peer_bar_open(false);
      w.appearance.sidebar_visible = true;
      w.appearance.terminal_font_size = 15;
    });
    window.focus(v().focus_handle);
    c.open();
    ASSERT_TRUE(v().overlays.is_open(c.kind));
    EXPECT_TRUE(window.is_focused(c.focus(v())));

    // A printable key is never the window's: it goes to the focused overlay.
    EXPECT_EQ(key("a"), c.card_stops || c.types);
    EXPECT_TRUE(v().overlays.is_open(c.kind));

    take_actions();
    EXPECT_EQ(key("0", kCmd), c.settings_keys_act);
    EXPECT_EQ(v().appearance.terminal_font_size, c.settings_keys_act ? 13.0f : 15.0f);
    bool sidebar = v().appearance.sidebar_visible;
    EXPECT_EQ(key("b", kCmd), c.shortcuts_act || c.card_stops);
    EXPECT_EQ(v().appearance.sidebar_visible, c.shortcuts_act ? !sidebar : sidebar);
    act([](WorkspaceView& w, auto&) { w.appearance.sidebar_visible = true; });
    if (c.kind == OverlayKind::ProjectMenu) {
      // Hiding the sidebar took the menu with it; open it again for Escape.
      c.open();
    }

    EXPECT_EQ(key("escape"), c.escape_closes);
    EXPECT_EQ(v().overlays.is_open(c.kind), !c.escape_closes);
    if (c.escape_closes) {
      EXPECT_TRUE(window.is_focused(v().focus_handle));
    }
  }
}

// Opening one overlay closes the one before; the peer bar stays open under each of them.
TEST_F(OverlayRulesTest, OpeningOneClosesTheOneBeforeAndThePeerBarStays) {
  EXPECT_TRUE(key("j", kCmd));
  EXPECT_TRUE(key("t", kCmd));
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_TRUE(key(",", kCmd));
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_TRUE(key(",", kCmd));
  EXPECT_TRUE(key("o", kCmd));
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_TRUE(v().overlays.peer_bar().open);
  // Escape closes the picker and leaves the bar under it alone.
  EXPECT_TRUE(key("escape"));
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_TRUE(v().overlays.peer_bar().open);
}

// The window as it ships: the launcher and peer bar are not drawn, so their keys and buttons
// open nothing, the focus stays, and every other shortcut still works.
class UndrawnOverlaysTest : public FrameTest {
 protected:
  UndrawnOverlaysTest() : FrameTest(kDrawnOverlays) {}

  void expect_keyboard_alive() {
    EXPECT_EQ(v().overlays.current().index(), 0u);
    EXPECT_FALSE(v().overlays.peer_bar().open);
    EXPECT_TRUE(window.is_focused(v().focus_handle));
    EXPECT_FALSE(key("escape"));
    bool sidebar = v().appearance.sidebar_visible;
    EXPECT_TRUE(key("b", kCmd));
    EXPECT_NE(v().appearance.sidebar_visible, sidebar);
    EXPECT_TRUE(key("b", kCmd));
  }
};

TEST_F(UndrawnOverlaysTest, TheirKeysAndButtonsOpenNothing) {
  window.focus(v().focus_handle);
  for (const char* k : {"j", "t"}) {
    SCOPED_TRACE(k);
    key(k, kCmd);
    expect_keyboard_alive();
  }
  act([this](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.open_launcher_at(local_host_id(), "/p", std::nullopt, 10, 10, cx);
    w.toggle_swarm_bar(window, cx);
  });
  expect_keyboard_alive();

  // The picker is drawn: ⌘O and the add-folder button open it, and Escape gives the keyboard
  // back.
  const std::pair<const char*, std::function<void()>> openers[] = {
      {"cmd-o", [this] { EXPECT_TRUE(key("o", kCmd)); }},
      {"add-folder button", [this] { press("btn-empty-add-folder"); }},
  };
  for (const auto& [how, open] : openers) {
    SCOPED_TRACE(how);
    open();
    EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
    EXPECT_TRUE(shown("folder-picker-backdrop"));
    EXPECT_TRUE(key("escape"));
    expect_keyboard_alive();
  }

  // A project's new-session button asks for the launcher too.
  add_session("ses_p", "p", "/work/plus");
  press("proj-new-ses-0");
  expect_keyboard_alive();
  // Nothing changes, not even the collapsed state of the project ⌘T would start in.
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.set_location(local_host_id(), "/work/plus", std::nullopt, cx);
    w.toggle_project_collapsed("hst_local:/work/plus", cx);
  });
  key("t", kCmd);
  EXPECT_TRUE(v().projects.collapsed_projects.contains("hst_local:/work/plus"));
  expect_keyboard_alive();
}

}  // namespace
}  // namespace wexl::ui
