#pragma once
// The four tabs of the settings modal, one file each. The frame calls only the active tab's
// renderer and puts what it returns at the bottom of the card.

#include <string>

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/window_core.h"
#include "ui/theme/theme.h"

namespace wexl::ui::settings {

// The window is where the tabs learn which of their inputs holds the keyboard focus.
Element render_accounts_tab(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                            WorkspaceView::Cx& cx);
Element render_targets_tab(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                           WorkspaceView::Cx& cx);
Element render_env_tab(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                       WorkspaceView::Cx& cx);
// The text-size control's value: "13px (100%)", both rounded, halves away from zero.
std::string font_size_label(float size);
// The window's appearance and the terminals' text size.
Element render_general_tab(ThemeMode mode, const Theme& theme, WorkspaceView::Cx& cx,
                           float terminal_font_size);

}  // namespace wexl::ui::settings
