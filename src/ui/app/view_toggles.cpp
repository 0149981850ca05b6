// The view-wide switches: the sidebar and the inspector (pushed into every pane, which sizes its
// grid by them on its next drawing), closing the settings modal, and putting the focus back.

#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::toggle_sidebar(Cx& cx) {
  bool was_visible = sidebar_visible;
  sidebar_visible = !sidebar_visible;
  if (was_visible) {
    project_menu.reset();
    focus_pending = true;
  }
  for (auto& [id, pane] : panes) {
    pane.update([&](TerminalPaneView& p, auto&) { p.sidebar_visible = sidebar_visible; });
  }
  cx.notify();
}

void WorkspaceView::toggle_inspector(Cx& cx) {
  inspector_visible = !inspector_visible;
  for (auto& [id, pane] : panes) {
    pane.update([&](TerminalPaneView& p, auto&) { p.inspector_visible = inspector_visible; });
  }
  cx.notify();
}

// The add forms and the modal's choices stay for the next opening; what was being edited, the
// secret value and the status go.
void WorkspaceView::close_settings(WindowCore& window, Cx& cx) {
  settings_open = false;
  project_menu.reset();
  launcher_open = false;
  settings.cancel_edit_account();
  settings.cancel_edit_target();
  settings.env_value_input.clear();
  settings.status.reset();
  restore_focus(window);
  cx.notify();
}

void WorkspaceView::restore_focus(WindowCore& window) const {
  if (pending_project_delete) {
    window.focus(delete_confirm_focus);
    return;
  }
  if (launcher_open) {
    window.focus(launcher_focus);
    return;
  }
  if (focused_session) {
    if (auto it = panes.find(*focused_session); it != panes.end()) {
      window.focus(it->second.read().focus_handle());
      return;
    }
  }
  window.focus(focus_handle);
}

}  // namespace wexl::ui
