#pragma once
// The sidebar: the brand cluster, the filter, the project groups and the footer.

#include <string>

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

inline constexpr float kSidebarWidth = 264;

Element render_sidebar(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                       WorkspaceView::Cx& cx);

// The logo, the product word and the sidebar's show/hide button with the given element id:
// "btn-collapse-sidebar" in the sidebar, "btn-reopen-sidebar" where the hidden sidebar was.
Element render_brand_cluster(std::string toggle_id, const Theme& theme, WorkspaceView::Cx& cx);
Element render_sidebar_toggle_button(std::string id, const Theme& theme, WorkspaceView::Cx& cx);

}  // namespace wexl::ui
