// Applying the daemon's events to the view, one at a time in stream order.

#include "ui/app/workspace_view.h"

namespace wexl::ui {

// Until the event branches land, a snapshot replaces the view's and the rest is ignored.
void WorkspaceView::apply_daemon_event(DaemonEvent event, Cx& cx) {
  if (auto* next = std::get_if<WorkspaceSnapshot>(&event)) {
    snapshot = std::move(*next);
    cx.notify();
  }
}

}  // namespace wexl::ui
