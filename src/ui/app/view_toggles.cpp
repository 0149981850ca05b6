// The view-wide switches: the sidebar and the inspector, pushed into every pane, which sizes its
// grid by them on its next drawing.

#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::toggle_sidebar(Cx& cx) {
  bool was_visible = sidebar_visible;
  sidebar_visible = !sidebar_visible;
  if (was_visible) {
    overlays.close(OverlayKind::ProjectMenu);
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

}  // namespace wexl::ui
