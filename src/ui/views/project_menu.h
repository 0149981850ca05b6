#pragma once
// The context menu of one sidebar project: Pin / Unpin and Delete project…, on a backdrop that
// closes it.

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/geometry.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

inline constexpr float kProjectMenuWidth = 184;
inline constexpr float kProjectMenuHeight = 82;

// Where the card's top-left corner goes: the anchor, kept 8 px inside a window of `size`; a
// window too small for the card puts it at (8, 8).
Point project_menu_origin(Point anchor, Size size);

// Drawn while a menu is open.
Element render_project_menu(const WorkspaceView& view, const Theme& theme, Size window_size,
                            WorkspaceView::Cx& cx);

}  // namespace wexl::ui
