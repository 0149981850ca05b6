// Carrying out what the window's keys and the frame's presses decided, through the controller's
// operations.

#include "ui/views/window_actions.h"

#include <utility>

namespace wexl::ui {
namespace {

std::function<void(const WindowAction&)>& action_probe() {
  static std::function<void(const WindowAction&)> probe;
  return probe;
}

std::function<void()>& quit_handler() {
  static std::function<void()> quit;
  return quit;
}

}  // namespace

void set_window_action_probe(std::function<void(const WindowAction&)> probe) {
  action_probe() = std::move(probe);
}

void set_quit_handler(std::function<void()> quit) { quit_handler() = std::move(quit); }

void run_window_action(WorkspaceView& view, const WindowAction& a, WindowCore& window,
                       WorkspaceView::Cx& cx) {
  if (action_probe()) action_probe()(a);
  switch (a.op) {
    case WindowOp::Quit:
      if (quit_handler()) quit_handler()();
      return;
    case WindowOp::OpenSettings:
      return view.open_settings(window, cx);
    case WindowOp::CloseSettings:
      return view.close_settings(window, cx);
    case WindowOp::ToggleTheme:
      return view.toggle_appearance(window, cx);
    case WindowOp::ResetFontSize:
      return view.reset_terminal_font_size(cx);
    case WindowOp::AdjustFontSize:
      return view.adjust_terminal_font_size(a.delta, cx);
    case WindowOp::FocusSidebarFilter:
      if (!view.appearance.sidebar_visible) view.toggle_sidebar(cx);
      window.focus(view.sidebar_filter_focus);
      cx.notify();
      return;
    case WindowOp::OpenFolderPicker:
      return view.open_folder_picker(window, cx);
    case WindowOp::ToggleSidebar:
      return view.toggle_sidebar(cx);
    case WindowOp::NewTerminalHere:
      // The focus stays where the new terminal will take it.
      view.overlays.close(OverlayKind::Launcher);
      view.new_terminal_here(cx);
      cx.notify();
      return;
    case WindowOp::CloseLauncher:
      return view.close_launcher(window, cx);
    case WindowOp::NewSession:
      return view.new_session(a.host, a.dir, a.folder, a.forced, window, a.at, cx);
    case WindowOp::CloseSession:
      if (a.session) view.close_session(*a.session, cx);
      return;
    case WindowOp::ToggleSwarmBar:
      return view.toggle_swarm_bar(window, cx);
    case WindowOp::ToggleInspector:
      return view.toggle_inspector(cx);
    case WindowOp::DetachSession:
      if (a.session) view.detach_session(*a.session, window, cx);
      return;
    case WindowOp::SplitFocused:
      return view.split_focused_session(a.direction, a.terminal, cx);
    case WindowOp::CyclePaneFocus:
      return view.cycle_pane_focus(a.backward, window, cx);
    case WindowOp::SwitchTab:
      return view.switch_tab(a.backward, window, cx);
    case WindowOp::SelectSession:
      if (a.session) view.select_session(*a.session, cx);
      view.restore_focus(window);
      cx.notify();
      return;
    case WindowOp::RestoreFocus:
      view.restore_focus(window);
      cx.notify();
      return;
    case WindowOp::SplitSession:
      if (a.session) view.split_session(*a.session, a.direction, a.terminal, cx);
      return;
    case WindowOp::DropPendingDelete:
      return view.drop_pending_delete(window, cx);
    case WindowOp::CloseProjectMenu:
      return view.close_project_menu(cx);
    case WindowOp::Escape:
      return view.run_escape_step(a.escape, window, cx);
    case WindowOp::TogglePinnedProject:
      return view.toggle_pinned_project(a.key, cx);
    case WindowOp::AskDeleteProject:
      return view.ask_delete_project(window, cx);
    case WindowOp::DeleteProject:
      return view.delete_project(window, cx);
    case WindowOp::AckMail:
      if (a.message) view.ack_mail(*a.message, cx);
      return;
  }
}

}  // namespace wexl::ui
