#pragma once
// The launcher menu: a 286 px card at its anchor over a backdrop that covers the window, with a
// search row, four quick actions, the rows of `WorkspaceView::launcher_entries` and the account
// settings entry. It keeps nothing of its own: the query, the highlighted row and the star live
// in the root view.

#include <cstddef>

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/events.h"
#include "ui/kit/geometry.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

inline constexpr float kLauncherWidth = 286;

// Where the card's top-left corner goes for `rows` rows in a window of `width` × `height`: the
// anchor, kept 8 px inside the window for the card's assumed height (8 rows at most count).
Point launcher_menu_origin(Point anchor, size_t rows, float width, float height);

// Drawn while the launcher is open.
Element render_launcher_menu(const WorkspaceView& view, const Theme& theme, float width,
                             float height, WorkspaceView::Cx& cx);

// The card's keys; false for a key that travels on to the window.
bool handle_launcher_key(WorkspaceView& view, const KeyEvent& key, WindowCore& window,
                         WorkspaceView::Cx& cx);

}  // namespace wexl::ui
