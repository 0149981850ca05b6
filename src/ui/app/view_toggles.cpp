// The view-wide switches: the sidebar and the inspector. The panes size their grids by the boxes
// the next layout gives them.

#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::toggle_sidebar(Cx& cx) {
  bool was_visible = appearance.sidebar_visible;
  appearance.sidebar_visible = !appearance.sidebar_visible;
  if (was_visible) {
    overlays.close(OverlayKind::ProjectMenu);
    focus_pending = true;
  }
  cx.notify();
}

void WorkspaceView::toggle_inspector(Cx& cx) {
  appearance.inspector_visible = !appearance.inspector_visible;
  cx.notify();
}

}  // namespace wexl::ui
