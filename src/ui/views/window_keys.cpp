// The window-wide keys: the shortcut rows decoded after the focused element had its turn, and
// Escape closing the topmost overlay before the focused element sees it.

#include <string_view>

#include "ui/views/window_actions.h"

namespace wexl::ui {
namespace {

WindowAction act(WindowOp op) { return WindowAction{.op = op}; }

WindowAction with_session(WindowOp op, const std::optional<SessionId>& session) {
  WindowAction a = act(op);
  a.session = session;
  return a;
}

// The ⌘T launcher sits beside the sidebar when it is shown, under the brand cluster otherwise.
Point launcher_anchor(const WorkspaceView& view) {
  return {view.appearance.sidebar_visible ? 274.0f : 84.0f, 42};
}

// The rows for ⌘ keys from ⌘0 on that still work while settings are open.
std::optional<WindowAction> decode_font_and_theme(std::string_view k, const Modifiers& m) {
  if (k == "l" && m.shift) return act(WindowOp::ToggleTheme);
  if (k == "0") return act(WindowOp::ResetFontSize);
  if (k == "=" || k == "+") {
    WindowAction a = act(WindowOp::AdjustFontSize);
    a.delta = 1;
    return a;
  }
  if (k == "-" || k == "_") {
    WindowAction a = act(WindowOp::AdjustFontSize);
    a.delta = -1;
    return a;
  }
  return std::nullopt;
}

// The ⌘ rows that act only with settings closed; none for any other ⌘ key.
std::optional<WindowAction> decode_command(const WorkspaceView& view, std::string_view k,
                                           const Modifiers& m) {
  if (k == "k" || k == "f") return act(WindowOp::FocusSidebarFilter);
  if (k == "o") return act(WindowOp::OpenFolderPicker);
  if (k == "b") return act(WindowOp::ToggleSidebar);
  if (k == "t" && m.shift) return act(WindowOp::NewTerminalHere);
  if (k == "t") {
    if (view.overlays.is_open(OverlayKind::Launcher)) return act(WindowOp::CloseLauncher);
    return new_session_action(view, false, launcher_anchor(view));
  }
  if (k == "w") return with_session(WindowOp::CloseSession, view.tab_strip.focused());
  if (k == "j") return act(WindowOp::ToggleSwarmBar);
  if (k == "i") return act(WindowOp::ToggleInspector);
  if (k == "d" && m.shift && m.alt) {
    return with_session(WindowOp::DetachSession, view.tab_strip.focused());
  }
  if (k == "d") {
    WindowAction a = act(WindowOp::SplitFocused);
    a.direction = m.shift && !m.control ? SplitDirection::down : SplitDirection::right;
    a.terminal = !m.control;
    return a;
  }
  if (k == "[" || k == "]") {
    WindowAction a = act(WindowOp::CyclePaneFocus);
    a.backward = k == "[";
    return a;
  }
  return std::nullopt;
}

}  // namespace

WindowAction settings_toggle_action(const WorkspaceView& view) {
  return act(view.overlays.is_open(OverlayKind::Settings) ? WindowOp::CloseSettings
                                                          : WindowOp::OpenSettings);
}

WindowAction new_session_action(const WorkspaceView& view, bool forced, Point at) {
  WindowAction a = act(WindowOp::NewSession);
  a.host = view.projects.active_host;
  a.dir = view.current_dir();
  a.folder = view.projects.current_folder;
  a.forced = forced;
  a.at = at;
  return a;
}

std::optional<WindowAction> decode_window_key(const WorkspaceView& view, const KeyEvent& key) {
  const Modifiers& m = key.modifiers;
  const std::string_view k = key.key;
  // A ⌘ key names exactly one byte; ⌘ with a named key such as "enter" is none.
  const bool command_key = m.platform && k.size() == 1;
  const ShortcutBlock block = view.overlays.shortcut_block();

  if (m.platform && k == "q") return act(WindowOp::Quit);
  if (command_key) {
    if (block == ShortcutBlock::All) return std::nullopt;
    if (k == ",") return settings_toggle_action(view);
    if (auto a = decode_font_and_theme(k, m)) return a;
    if (block != ShortcutBlock::None) return std::nullopt;
    return decode_command(view, k, m);
  }
  if (block != ShortcutBlock::None) return std::nullopt;
  if (k == "tab" && m.control) {
    WindowAction a = act(WindowOp::SwitchTab);
    a.backward = m.shift;
    return a;
  }
  return std::nullopt;
}

std::optional<WindowAction> decode_overlay_escape(const WorkspaceView& view, const KeyEvent& key) {
  if (key.key != "escape" || key.modifiers.control || key.modifiers.platform) return std::nullopt;
  EscapeStep step = view.overlays.escape(view.settings);
  if (step == EscapeStep::None) return std::nullopt;
  WindowAction a = act(WindowOp::Escape);
  a.escape = step;
  return a;
}

}  // namespace wexl::ui
