#pragma once
// The sidebar's filter field and its footer, the two blocks with listeners of their own.

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/window_core.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// "sidebar-search": the filter text, its caret and placeholder, and the keys and input-method
// text it takes while focused.
Element render_sidebar_filter(const WorkspaceView& view, const Theme& theme,
                              const WindowCore& window, WorkspaceView::Cx& cx);

// The AWS re-auth button of the active host, the status line and the settings button.
Element render_sidebar_footer(const WorkspaceView& view, const Theme& theme, WorkspaceView::Cx& cx);

}  // namespace wexl::ui
