// Tabs, splits and focus of sessions.

#include "ui/app/workspace_view.h"

namespace wexl::ui {

// Not built yet: these do nothing.
void WorkspaceView::upsert_session(SessionSummary, Cx&) {}
void WorkspaceView::select_session(const SessionId&, Cx&) {}
void WorkspaceView::ensure_terminal_pane(const SessionId&, Cx&) {}
void WorkspaceView::cycle_pane_focus(bool, WindowCore&, Cx&) {}
void WorkspaceView::switch_tab(bool, WindowCore&, Cx&) {}
void WorkspaceView::split_into_active_tab(const SessionId&, SplitDirection, Cx&) {}
void WorkspaceView::forget_session(const SessionId&, Cx&) {}
void WorkspaceView::resync_pane(const SessionId&, Cx&) {}

}  // namespace wexl::ui
