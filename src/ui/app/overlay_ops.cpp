// The overlays' operations: opening and closing each through the overlay model, which closes
// the one before and refuses one that no view draws; carrying out Escape; and moving the
// keyboard focus where the model says.

#include "ui/app/secret_wipe.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::open_settings(WindowCore& window, Cx& cx) {
  if (!overlays.open(SettingsOpen{})) return;
  settings.status.reset();
  focus_on(overlays.focus_on_open(OverlayKind::Settings), window);
  cx.notify();
}

// The add forms and the modal's choices stay for the next opening; what was being edited, the
// secret value and the status go.
void WorkspaceView::close_settings(WindowCore& window, Cx& cx) {
  overlays.close(OverlayKind::Settings);
  settings.cancel_edit_account();
  settings.cancel_edit_target();
  wipe_secret(settings.env_value_input);
  settings.status.reset();
  restore_focus(window);
  cx.notify();
}

void WorkspaceView::select_settings_tab(SettingsTab tab, WindowCore& window, Cx& cx) {
  settings.tab = tab;
  settings.status.reset();
  focus_on(FocusTarget::SettingsModal, window);
  cx.notify();
}

void WorkspaceView::show_settings(std::optional<SettingsTab> tab, WindowCore& window, Cx& cx) {
  if (!overlays.open(SettingsOpen{})) return;
  if (tab) settings.tab = *tab;
  focus_on(overlays.focus_on_open(OverlayKind::Settings), window);
  cx.notify();
}

// Opens or moves the menu without moving the focus.
void WorkspaceView::open_project_menu(ProjectMenu menu, Cx& cx) {
  if (overlays.open(std::move(menu))) cx.notify();
}

void WorkspaceView::close_project_menu(Cx& cx) {
  if (overlays.close(OverlayKind::ProjectMenu)) cx.notify();
}

void WorkspaceView::ask_delete_project(WindowCore& window, Cx& cx) {
  std::optional<ProjectMenu> menu = overlays.take<ProjectMenu>();
  if (!menu) return;
  overlays.open(PendingProjectDelete{.name = std::move(menu->name),
                                     .path = std::move(menu->path),
                                     .session_ids = std::move(menu->session_ids),
                                     .host = std::move(menu->host),
                                     .folder_id = std::move(menu->folder_id)});
  focus_on(overlays.focus_on_open(OverlayKind::DeleteConfirm), window);
  cx.notify();
}

void WorkspaceView::drop_pending_delete(WindowCore& window, Cx& cx) {
  overlays.close(OverlayKind::DeleteConfirm);
  restore_focus(window);
  cx.notify();
}

void WorkspaceView::run_escape_step(EscapeStep step, WindowCore& window, Cx& cx) {
  switch (step) {
    case EscapeStep::None:
      return;
    case EscapeStep::DropPendingDelete:
      return drop_pending_delete(window, cx);
    case EscapeStep::CloseProjectMenu:
      return close_project_menu(cx);
    case EscapeStep::CancelAccountEdit:
    case EscapeStep::CancelTargetEdit:
      if (step == EscapeStep::CancelAccountEdit) {
        settings.cancel_edit_account();
      } else {
        settings.cancel_edit_target();
      }
      focus_on(FocusTarget::SettingsModal, window);
      cx.notify();
      return;
    case EscapeStep::CloseSettings:
      return close_settings(window, cx);
    case EscapeStep::CloseLauncher:
      return close_launcher(window, cx);
    case EscapeStep::ClosePeerBar:
      return close_swarm_bar(window, cx);
  }
}

void WorkspaceView::toggle_pinned_project(const std::string& key, Cx& cx) {
  projects.toggle_pinned(key);
  overlays.close(OverlayKind::ProjectMenu);
  save_pinned_projects();
  cx.notify();
}

void WorkspaceView::restore_focus(WindowCore& window) const {
  focus_on(overlays.restore_focus(), window);
}

// A pending move settles the focus after a change elsewhere (a snapshot, a session gone, an
// overlay opened) and runs once the new frame is built, so it sees what that frame draws. It never
// takes the keyboard from what the user is typing into: into an overlay only from outside it, and
// onto a session only from nothing, the root view, a pane or a place the frame no longer draws.
void WorkspaceView::move_pending_focus(WindowCore& window) const {
  const FocusTarget target = overlays.pending_focus();
  if (target == FocusTarget::Session) {
    if (window.takes_text()) return;
  } else if (auto handle = handle_of(target); handle && window.contains_focused(*handle)) {
    return;
  }
  focus_on(target, window);
}

std::optional<FocusHandle> WorkspaceView::handle_of(FocusTarget target) const {
  switch (target) {
    case FocusTarget::DeleteConfirm:
      return delete_confirm_focus;
    case FocusTarget::SettingsModal:
      return settings.modal_focus;
    case FocusTarget::Launcher:
      return launcher_focus;
    case FocusTarget::PickerFilter:
      return folder_picker.filter_focus;
    case FocusTarget::PeerBar:
      return swarm_focus;
    case FocusTarget::Session:
      if (const auto& focused_session = tab_strip.focused()) {
        if (auto it = panes.find(*focused_session); it != panes.end()) {
          return it->second.read().focus_handle();
        }
      }
      return focus_handle;
    case FocusTarget::Unchanged:
      break;
  }
  return std::nullopt;
}

void WorkspaceView::focus_on(FocusTarget target, WindowCore& window) const {
  if (auto handle = handle_of(target)) window.focus(*handle);
}

}  // namespace wexl::ui
