#pragma once
// The title bar: the brand cluster while the sidebar is hidden, the tab strip, the new-session
// button and the zoom indicator.

#include <optional>
#include <string>

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/pane/split_tree.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

inline constexpr float kTitleBarHeight = 38;

// A tab's label from the titles of its first two panes: "A", "A · B" or "A · B +n"; an id the
// session list does not hold stands for itself.
std::string tab_label(const WorkspaceView& view, const WorkspaceTab& tab);

// The zoom indicator's percentage of the default font size, rounded half away from zero; none
// at the default size.
std::optional<unsigned> zoom_percent(float font_size);

Element render_title_bar(const WorkspaceView& view, const Theme& theme, WorkspaceView::Cx& cx);

}  // namespace wexl::ui
