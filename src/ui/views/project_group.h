#pragma once
// One project of the sidebar: its header (icon, name, host, menu and collapse buttons) and,
// unless collapsed, its sessions closed by a "New session" row.

#include <cstddef>

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"
#include "ui/views/project_list.h"

namespace wexl::ui {

// `index` is the group's place in the sidebar's list; the element ids carry it.
Element render_project_group(const WorkspaceView& view, const Theme& theme, size_t index,
                             ProjectGroup group, WorkspaceView::Cx& cx);

// What a press on a "New session" row asks for: the launcher is forced open by the right
// button or by the left one with ⌃ held, and it opens at x 270, 6 above the pointer.
struct NewSessionPress {
  bool force_menu = false;
  Point at;
};
NewSessionPress new_session_press(const MouseEvent& event);

}  // namespace wexl::ui
