#pragma once
// One session in a project group of the sidebar: its title, its attention mark and the close
// button that shows under the pointer.

#include <cstddef>
#include <optional>

#include "proto/model_session.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// `depth` is the nesting under parent sessions; indentation stops growing at 4.
Element render_session_row(const std::optional<SessionId>& focused, const Theme& theme,
                           const SessionSummary& session, size_t depth, WorkspaceView::Cx& cx);

// The press listener of a close button: closes the session and stops the press, so that the row
// or pane under the button does not also act.
MouseFn close_session_listener(WeakEntity<WorkspaceView> view, SessionId session);

}  // namespace wexl::ui
