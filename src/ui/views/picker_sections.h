#pragma once
// The folder picker's sections under its header: the provider chips with the host list or the
// current-host bar, and the scrolling folder list of recent folders and the directory browser.
// Each is built from the view alone and keeps nothing between frames.

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"
#include "ui/views/frame_listeners.h"

namespace wexl::ui {

// The chips, then the selected provider's hosts or the bar naming the browsed host.
Element render_picker_providers(const WorkspaceView& view, const Theme& theme,
                                const WeakView& weak);
inline constexpr const char* kFolderListId = "folder-picker-scroll";
inline constexpr const char* kCrumbsId = "picker-crumbs-scroll";

// The folder list: the recent folders, then the directory browser unless `host_list`. The
// highlighted row is scrolled into view whenever another is highlighted; `window` tells how far
// the list is scrolled.
Element render_picker_folder_list(const WorkspaceView& view, const Theme& theme,
                                  const WeakView& weak, bool host_list, const WindowCore& window);

// The start of a folder-list row, for its icon, name and details, cut where the row ends.
Element picker_row_lead();

// One row of the folder list (a recent folder or a directory): `left` and `right` across 30 px,
// highlighted or not, hovering in group `group`, and scrolled into view while highlighted.
Element picker_folder_row(const Theme& theme, bool highlighted, const std::string& id,
                          const std::string& group, Element left, Element right);

// The folder list's browser, below `recent_rows` recent folders. Its directory rows are built
// only from a little before `rows_from` (the list's scroll offset, measured from the first row's
// top) to a little past one card below it, and the highlighted one; spacers of their exact
// height stand for the others, so a listing of thousands costs a frame no more than a screenful.
Element render_picker_browser(const WorkspaceView& view, const Theme& theme, const WeakView& weak,
                              const WindowCore& window, size_t recent_rows, float rows_from);

}  // namespace wexl::ui
