#pragma once
// The session inspector: the focused session's fields, its mailbox and the terminate button.

#include "proto/model_session.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

Element render_inspector(const WorkspaceView& view, const Theme& theme,
                         const SessionSummary& session, WorkspaceView::Cx& cx);

}  // namespace wexl::ui
