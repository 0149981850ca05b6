#pragma once
// The settings modal: a card over the dimmed window with its header, the bar of four tabs, the
// status line and the active tab. Its state lives in `SettingsState` and the root view; the
// modal only draws it and routes presses and keys.

#include <string>

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/events.h"
#include "ui/kit/window_core.h"
#include "ui/theme/theme.h"

namespace wexl::ui::settings {

// The tab's label in the bar: Targets and Environment carry their counts when there are any.
std::string tab_label(SettingsTab tab, const WorkspaceView& view);

// Whether a key that reached the card travels on to the window: only ⌘ with one of the keys of
// the shortcuts that still act while the modal is open (⌘, ⌘Q, ⇧⌘L and the text size).
bool card_passes_key(const KeyEvent& key);

// Drawn while the settings are open; returns the backdrop, which holds the card.
Element render_settings_modal(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                              WorkspaceView::Cx& cx);

}  // namespace wexl::ui::settings
