/*
 * Turns a pane's input events into bytes for its session or into movement of its scrolled-back
 * view. attach_pane_listeners installs listeners that upgrade a weak handle and run pane_key_down
 * or pane_wheel inside the pane's update. wheel_lines turns pixel deltas into whole lines through
 * the pane's scroll_remainder. wheel_bytes then decides whether those lines go to the program or
 * scroll the history. The modes are read from the model for each event, so encoding follows the
 * modes at that moment.
 */
#include "ui/pane/pane_listeners.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ui/pane/grid_fit.h"
#include "ui/pane/key_input.h"

namespace wexl::ui {
namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

term::Modes modes_of(const TerminalPaneView& pane) {
  // The modes are returned by value from the locked call, so encoding runs with no lock held.
  return pane.terminal()->with([](const term::Terminal& t) { return t.modes(); });
}

// Runs `f(pane, cx)` when the pane still lives.
template <typename F>
void with_pane(const WeakEntity<TerminalPaneView>& weak, F&& f) {
  // Once the pane is dropped, the upgrade fails and `f` never runs.
  if (auto pane = weak.upgrade()) pane->update(std::forward<F>(f));
}

}  // namespace

// Pixel example: dy 30, line_height 16, remainder 5 gives a = 35, n = 2 and a remainder of 3.
// Truncation goes toward zero, so dy -20 from 0 gives n = -1 and a remainder of -4, keeping the
// leftover's sign.
int wheel_lines(float dy, ScrollUnit unit, float line_height, float& remainder) {
  // A delta in lines of 2.6 gives 3; a delta of -0.4 gives 0, so pane_wheel does nothing.
  if (unit == ScrollUnit::Lines) return static_cast<int>(std::round(dy));
  const float a = dy + remainder;
  const int n = static_cast<int>(std::trunc(a / line_height));
  remainder = a - static_cast<float>(n) * line_height;
  return n;
}

std::string wheel_bytes(int lines, const term::Modes& modes) {
  using term::Mode;
  // An empty answer makes pane_wheel scroll the history instead, which is all the normal screen
  // ever does.
  if (lines == 0 || !modes.has(Mode::alt_screen)) return {};
  // X10 mode (9) reports presses only and has no wheel, so it does not count here.
  const bool reporting =
      modes.has(Mode::mouse_click) || modes.has(Mode::mouse_drag) || modes.has(Mode::mouse_motion);
  const char* step = nullptr;
  if (reporting && modes.has(Mode::mouse_sgr)) {
    step = lines > 0 ? "\x1b[<64;1;1M" : "\x1b[<65;1;1M";
  } else if (modes.has(Mode::alternate_scroll)) {
    step = lines > 0 ? "\x1bOA" : "\x1bOB";
  } else {
    return {};
  }
  std::string out;
  // Each step is one whole report or key. Example: lines -12 sends the downward step 5 times,
  // because the count is capped at kMaxWheelSteps.
  for (int k = std::min(std::abs(lines), kMaxWheelSteps); k > 0; --k) out += step;
  return out;
}

bool pane_key_down(TerminalPaneView& pane, TerminalPaneView::Cx& cx, const KeyEvent& key,
                   const WindowCore& window) {
  // The ⌘V case returns true even with no clipboard text, so the combination never reaches the
  // window's shortcuts.
  if (key.modifiers.platform && key.key == "v") {
    if (auto text = window.read_clipboard_text()) {
      pane.send_input(bytes_of(key_input::encode_paste(*text, modes_of(pane))));
    }
    return true;
  }
  auto bytes = key_input::encode_keystroke(key, modes_of(pane));
  if (!bytes) return false;
  // Typing while scrolled back snaps the view to the live screen. A redraw is asked for only when
  // the offset really moved.
  const bool was_scrolled = pane.terminal()->with([](term::Terminal& t) {
    if (t.display_offset() == 0) return false;
    t.set_display_offset(0);
    return true;
  });
  if (was_scrolled) cx.notify();
  pane.send_input(bytes_of(*bytes));
  return true;
}

void pane_wheel(TerminalPaneView& pane, TerminalPaneView::Cx& cx, const ScrollEvent& e) {
  const int n =
      wheel_lines(e.delta.y, e.unit, pane_line_height(pane.font_size), pane.scroll_remainder);
  if (n == 0) return;
  std::string bytes = wheel_bytes(n, modes_of(pane));
  if (!bytes.empty()) {
    pane.send_input(bytes_of(bytes));
    return;
  }
  // Positive n moves toward older output. Example: offset 3, n -5, history 10 gives -2, clamped to
  // 0. The sum is done in long so it can go negative before clamping.
  const bool moved = pane.terminal()->with([n](term::Terminal& t) {
    const size_t before = t.display_offset();
    const long next = static_cast<long>(before) + n;
    t.set_display_offset(
        static_cast<size_t>(std::clamp<long>(next, 0, static_cast<long>(t.history_size()))));
    return t.display_offset() != before;
  });
  if (moved) cx.notify();
}

void return_to_live(TerminalPaneView& pane, TerminalPaneView::Cx& cx) {
  pane.terminal()->with([](term::Terminal& t) { t.set_display_offset(0); });
  // Clearing the remainder keeps leftover pixel movement from adding to the next wheel event.
  pane.scroll_remainder = 0;
  cx.notify();
}

void attach_pane_listeners(Element& element, WeakEntity<TerminalPaneView> pane, FocusHandle focus) {
  element.on_key_down([pane](const KeyEvent& key, EventContext& ecx) {
    with_pane(pane, [&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
      // Propagation stops only for consumed keys, so other keys still reach the window's
      // shortcuts.
      if (pane_key_down(p, cx, key, ecx.window())) ecx.stop_propagation();
    });
  });
  // The focus press does not stop propagation.
  element.on_mouse_down(MouseButton::Left, [focus](const MouseEvent&, EventContext& ecx) {
    ecx.window().focus(focus);
  });
  element.on_scroll([pane](const ScrollEvent& e, EventContext& ecx) {
    with_pane(pane, [&](TerminalPaneView& p, TerminalPaneView::Cx& cx) { pane_wheel(p, cx, e); });
    // The wheel event is stopped even when the pane is already gone.
    ecx.stop_propagation();
  });
}

void attach_live_button_listener(Element& button, WeakEntity<TerminalPaneView> pane) {
  button.on_mouse_down(MouseButton::Left, [pane](const MouseEvent&, EventContext& ecx) {
    with_pane(pane, [](TerminalPaneView& p, TerminalPaneView::Cx& cx) { return_to_live(p, cx); });
    ecx.stop_propagation();
  });
}

}  // namespace wexl::ui
