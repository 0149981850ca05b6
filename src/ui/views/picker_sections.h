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
// "folder-picker-scroll": the recent folders, then the directory browser unless `host_list`.
Element render_picker_folder_list(const WorkspaceView& view, const Theme& theme,
                                  const WeakView& weak, bool host_list);

// The folder list's browser, below `recent_rows` recent folders.
Element render_picker_browser(const WorkspaceView& view, const Theme& theme, const WeakView& weak,
                              size_t recent_rows);

}  // namespace wexl::ui
