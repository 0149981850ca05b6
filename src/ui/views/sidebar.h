#pragma once
// The sidebar: the brand cluster, the filter, the project groups and the footer.

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

Element render_sidebar(WorkspaceView& view, const Theme& theme, WindowCore& window,
                       WorkspaceView::Cx& cx);

}  // namespace wexl::ui
