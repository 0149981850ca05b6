#pragma once
// The single-line text field of the settings modal. Its text is a buffer of `SettingsState` that
// grows and shrinks only at its end: keys append, Backspace removes the last character, ⌘V
// appends the clipboard cleaned by the field's paste rule. Tab and Enter do what the form says.
// While the field has focus every key ends there, so no window shortcut acts behind it.

#include <functional>
#include <optional>
#include <string>

#include "ui/app/field_text.h"
#include "ui/app/settings_state.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/focus.h"
#include "ui/kit/window_core.h"
#include "ui/theme/theme.h"

namespace wexl::ui::settings {

// One field: which buffer and focus handle of `SettingsState` it shows, and what its keys do.
struct TextField {
  std::string id;
  std::string SettingsState::*buffer = nullptr;
  FocusHandle SettingsState::*focus = nullptr;
  PasteRule paste = PasteRule::OneLine;
  std::string placeholder;
  // Bullets instead of the text, which is then never put into the element tree.
  bool masked = false;
  // Where Tab (any modifiers; Shift does not reverse) moves the focus; none, or an unset
  // function: Tab does nothing.
  std::function<std::optional<FocusHandle>(const WorkspaceView&)> tab_to;
  // What Enter (any modifiers) runs; the buffer is left as it is.
  std::function<void(WorkspaceView&, WindowCore&, WorkspaceView::Cx&)> submit;
};

// The field's element: a 28 px box with its text or placeholder and, while focused, the caret.
// A press focuses it; the scrolling list around it shows it whole when it receives the focus.
Element render_text_field(const WorkspaceView& view, const Theme& theme, const WindowCore& window,
                          TextField field, WorkspaceView::Cx& cx);

}  // namespace wexl::ui::settings
