#pragma once
// The "Open Project Folder" modal: the dimmed backdrop that holds the picker's keyboard focus,
// the card with its title, "Finder…" and close buttons, and the filter input drawn with its
// caret and placeholder.

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// Drawn while the picker is open, over everything else.
// `window` tells how far the folder list is scrolled, so that only its rows in view are built.
Element render_folder_picker(const WorkspaceView& view, const Theme& theme,
                             const WindowCore& window, WorkspaceView::Cx& cx);

}  // namespace wexl::ui
