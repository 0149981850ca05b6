// The overlays' rules as the window applies them: each overlay opened the way the user opens it,
// then Escape, a ⌘ shortcut, a printable key and the keyboard focus; and, with the window's own
// overlay set, the picker's key and button showing it and Escape leaving the keyboard alive.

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
  bool escape_closes;                                      // false: Escape travels on
  bool shortcuts_act;                                      // ⌘B is decoded and consumed
  bool settings_keys_act;                                  // ⌘0 is decoded and consumed
  std::function<FocusHandle(const WorkspaceView&)> focus;  // after opening
  // A printable key ends at it: typed into it, or stopped by its card, which ends every key the
  // window does not act on.
  bool keeps_keys = false;
  // A ⌘ key it does not act on travels on to the window, though it keeps the printable ones.
  bool passes_command_keys = false;
};

TEST_F(OverlayRulesTest, EachOverlayAnswersEscapeShortcutsPrintableKeysAndFocus) {
  auto open_menu = [this] {
    act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.open_project_menu(ProjectMenu{.host = local_host_id(), .path = "/p"}, cx);
    });
  };
  const RuleCase cases[] = {
      {"launcher", OverlayKind::Launcher, [this] { EXPECT_TRUE(key("t", kCmd)); }, true, true, true,
       [](const WorkspaceView& w) { return w.launcher_focus; }, true},
      {"folder picker", OverlayKind::FolderPicker, [this] { EXPECT_TRUE(key("o", kCmd)); }, true,
       false, false, [](const WorkspaceView& w) { return w.folder_picker.filter_focus; }, true,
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
       [](const WorkspaceView& w) { return w.swarm_focus; }, true},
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
    EXPECT_EQ(key("a"), c.keeps_keys);
    EXPECT_TRUE(v().overlays.is_open(c.kind));

    take_actions();
    EXPECT_EQ(key("0", kCmd), c.settings_keys_act);
    EXPECT_EQ(v().appearance.terminal_font_size, c.settings_keys_act ? 13.0f : 15.0f);
    bool sidebar = v().appearance.sidebar_visible;
    EXPECT_EQ(key("b", kCmd), c.shortcuts_act || (c.keeps_keys && !c.passes_command_keys));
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

// The overlays one types into take text from an input method too (dead keys and compose on X11
// arrive this way): the commit is appended without its control characters, the first row is
// highlighted again, and the text goes no further.
TEST_F(OverlayRulesTest, TheTypingOverlaysTakeCommittedInputMethodText) {
  struct Case {
    const char* name;
    const char* open_key;
    std::function<std::string(const WorkspaceView&)> typed;
    std::function<size_t(const WorkspaceView&)> selected;
  };
  const Case cases[] = {
      {"launcher", "t",
       [](const WorkspaceView& w) { return w.overlays.get<LauncherMenu>()->query; },
       [](const WorkspaceView& w) { return w.overlays.get<LauncherMenu>()->selected; }},
      {"folder picker", "o", [](const WorkspaceView& w) { return w.folder_picker.query; },
       [](const WorkspaceView& w) { return w.folder_picker.selected; }},
      {"peer bar", "j", [](const WorkspaceView& w) { return w.overlays.peer_bar().message; },
       [](const WorkspaceView&) { return size_t(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    act([](WorkspaceView& w, auto&) {
      w.overlays.open(std::monostate{});
      w.overlays.set_peer_bar_open(false);
      w.folder_picker.query.clear();
    });
    window.focus(v().focus_handle);
    ASSERT_TRUE(key(c.open_key, kCmd));
    act([](WorkspaceView& w, auto&) {
      if (auto* menu = w.overlays.get<LauncherMenu>()) menu->selected = 2;
      w.folder_picker.selected = 2;
    });
    EXPECT_TRUE(window.takes_text());
    EXPECT_TRUE(key("a"));
    EXPECT_TRUE(window.text_input({"\u00e9\x01\u65e5\u672c"}));
    window.build_frame();
    EXPECT_EQ(c.typed(v()), "a\u00e9\u65e5\u672c");
    EXPECT_EQ(c.selected(v()), 0u);
  }
}

// The window as it ships, every overlay drawn: ⌘O and the add-folder button show the picker,
// and once Escape closes it the focus is back and every shortcut works again.
class ShippedOverlaysTest : public FrameTest {
 protected:
  ShippedOverlaysTest() : FrameTest(kDrawnOverlays) {}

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

TEST_F(ShippedOverlaysTest, ThePickersKeyAndButtonShowItAndEscapeGivesTheKeyboardBack) {
  window.focus(v().focus_handle);
  const std::pair<const char*, std::function<void()>> openers[] = {
      {"cmd-o", [this] { EXPECT_TRUE(key("o", kCmd)); }},
      {"add-folder button", [this] { press("btn-empty-add-folder"); }},
  };
  for (const auto& [how, open] : openers) {
    SCOPED_TRACE(how);
    open();
    EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
    EXPECT_TRUE(shown("folder-picker-backdrop"));
    EXPECT_TRUE(window.is_focused(v().folder_picker.filter_focus));
    EXPECT_TRUE(key("escape"));
    expect_keyboard_alive();
  }
}

}  // namespace
}  // namespace wexl::ui
