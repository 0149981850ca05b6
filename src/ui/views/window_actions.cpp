// Carrying out what the window's keys and the frame's presses decided: through the controller's
// operations, or for the few flags the frame owns, directly followed by a redraw.

#include "ui/views/window_actions.h"

#include <utility>

#include "proto/error.h"
#include "ui/app/request_task.h"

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

void open_settings(WorkspaceView& view, WindowCore& window, WorkspaceView::Cx& cx) {
  view.project_menu.reset();
  view.launcher_open = false;
  view.settings_open = true;
  view.settings.status.reset();
  window.focus(view.settings.modal_focus);
  cx.notify();
}

// The peer message bar's own operations arrive with it; until then the frame flips the flag and
// moves the focus as they would.
void set_swarm_bar_open(WorkspaceView& view, bool open, WindowCore& window, WorkspaceView::Cx& cx) {
  view.swarm_bar_open = open;
  if (open) {
    window.focus(view.swarm_focus);
  } else {
    view.restore_focus(window);
  }
  cx.notify();
}

void ask_delete_project(WorkspaceView& view, WindowCore& window, WorkspaceView::Cx& cx) {
  if (!view.project_menu) return;
  ProjectMenu menu = std::move(*view.project_menu);
  view.project_menu.reset();
  view.launcher_open = false;
  view.settings_open = false;
  view.folder_picker.open = false;
  view.pending_project_delete = PendingProjectDelete{.name = std::move(menu.name),
                                                     .path = std::move(menu.path),
                                                     .session_ids = std::move(menu.session_ids),
                                                     .host = std::move(menu.host),
                                                     .folder_id = std::move(menu.folder_id)};
  window.focus(view.delete_confirm_focus);
  cx.notify();
}

// No idempotency key: acknowledging twice is harmless. The view changes only through the
// daemon's mail event, so a failure leaves the entry unread and says why in the status line.
void ack_mail(WorkspaceView& view, const MessageId& message, WorkspaceView::Cx& cx) {
  spawn_request(cx.app(), cx.weak_handle(), view.client,
                Request{request::MailAck{.message_id = message, .session = std::nullopt}},
                std::nullopt, [](WorkspaceView& v, WorkspaceView::Cx& vcx, CallResult result) {
                  if (result) return;
                  v.status_message = error_text(result.error());
                  vcx.notify();
                });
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
      return open_settings(view, window, cx);
    case WindowOp::CloseSettings:
      return view.close_settings(window, cx);
    case WindowOp::ToggleTheme:
      return view.toggle_appearance(window, cx);
    case WindowOp::ResetFontSize:
      return view.reset_terminal_font_size(cx);
    case WindowOp::AdjustFontSize:
      return view.adjust_terminal_font_size(a.delta, cx);
    case WindowOp::FocusSidebarFilter:
      if (!view.sidebar_visible) view.toggle_sidebar(cx);
      window.focus(view.sidebar_filter_focus);
      cx.notify();
      return;
    case WindowOp::OpenFolderPicker:
      return view.open_folder_picker(window, cx);
    case WindowOp::ToggleSidebar:
      return view.toggle_sidebar(cx);
    case WindowOp::NewTerminalHere:
      view.launcher_open = false;  // the focus stays where the new terminal will take it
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
      return set_swarm_bar_open(view, !view.swarm_bar_open, window, cx);
    case WindowOp::CloseSwarmBar:
      return set_swarm_bar_open(view, false, window, cx);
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
      view.pending_project_delete.reset();
      view.restore_focus(window);
      cx.notify();
      return;
    case WindowOp::CloseProjectMenu:
      if (!view.project_menu) return;
      view.project_menu.reset();
      cx.notify();
      return;
    case WindowOp::CancelAccountEdit:
    case WindowOp::CancelTargetEdit:
      if (a.op == WindowOp::CancelAccountEdit) {
        view.settings.cancel_edit_account();
      } else {
        view.settings.cancel_edit_target();
      }
      window.focus(view.settings.modal_focus);
      cx.notify();
      return;
    case WindowOp::TogglePinnedProject:
      if (!view.pinned_projects.erase(a.key)) view.pinned_projects.insert(a.key);
      view.project_menu.reset();
      view.save_pinned_projects();
      cx.notify();
      return;
    case WindowOp::AskDeleteProject:
      return ask_delete_project(view, window, cx);
    case WindowOp::DeleteProject:
      return view.delete_project(window, cx);
    case WindowOp::AckMail:
      if (a.message) ack_mail(view, *a.message, cx);
      return;
  }
}

}  // namespace wexl::ui
