#pragma once
// What a pane does with keys, pastes, presses and the wheel. The listeners on the pane's
// element reach the pane through a weak handle and do nothing once it is gone; the operations
// they run are here too so that a test can drive them without a window.

#include <string>

#include "term/modes.h"
#include "ui/kit/element.h"
#include "ui/kit/entity.h"
#include "ui/kit/window_core.h"
#include "ui/pane/terminal_pane_view.h"

namespace wexl::ui {

// At most this many wheel reports or cursor keys leave for one wheel event.
inline constexpr int kMaxWheelSteps = 5;

// Whole lines of wheel movement (positive: up, towards older output). Pixel movement adds up in
// `remainder` until it makes a line; a delta in lines is rounded and leaves `remainder` alone.
int wheel_lines(float dy, ScrollUnit unit, float line_height, float& remainder);

// The bytes that stand for `lines` of wheel movement on the alternate screen: SGR wheel reports
// when the program asked for mouse reports in the SGR encoding, else cursor keys with alternate
// scroll on; empty when the wheel is not for the program.
std::string wheel_bytes(int lines, const term::Modes& modes);

// ⌘V pastes the clipboard's text (consumed also without text); another key is encoded and, when
// it gives bytes, brings the view back to the live screen and is sent. Answers whether the key
// was consumed; an unconsumed key goes on to the window's shortcuts.
bool pane_key_down(TerminalPaneView& pane, TerminalPaneView::Cx& cx, const KeyEvent& key,
                   const WindowCore& window);
// Scrolls the history on the normal screen, or sends wheel bytes to a full-screen program.
void pane_wheel(TerminalPaneView& pane, TerminalPaneView::Cx& cx, const ScrollEvent& e);
// Back to the live screen, with no wheel movement left over.
void return_to_live(TerminalPaneView& pane, TerminalPaneView::Cx& cx);

// Key-down, left mouse-down (focus) and wheel listeners of the pane's element.
void attach_pane_listeners(Element& element, WeakEntity<TerminalPaneView> pane, FocusHandle focus);
// The press listener of the live-screen button.
void attach_live_button_listener(Element& button, WeakEntity<TerminalPaneView> pane);

}  // namespace wexl::ui
