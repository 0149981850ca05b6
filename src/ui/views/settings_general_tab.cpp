// The settings modal's General tab: the window's appearance as a three-way segmented control
// and the terminals' text size as minus, value and plus. Both settings live in the root view;
// the buttons call its operations.

#include <fmt/format.h>

#include <cmath>

#include "ui/views/frame_listeners.h"
#include "ui/views/settings_tabs.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

// One button of the appearance control: the mode it sets, its element id and its label.
struct ModeRow {
  ThemeMode mode;
  const char* id;
  const char* label;
};

// Kept in button order; Dark has to stay last, because appearance_control draws a separator after
// every row whose mode is not Dark.
constexpr ModeRow kModes[] = {
    {ThemeMode::Auto, "set-theme-auto", "Auto"},
    {ThemeMode::Light, "set-theme-light", "Light"},
    {ThemeMode::Dark, "set-theme-dark", "Dark"},
};

// The heading row spreads title and shortcut hint to opposite ends, and the control sits 6 px
// below it.
Element section(const Theme& theme, const char* title, const char* keys, Element control) {
  Element heading =
      div({.display = Display::Flex, .justify = Justify::SpaceBetween, .align = Align::Center},
          text(title, {.text = {.color = word(theme, 9), .size = 12, .weight = 600}}),
          text(keys, {.text = {.color = word(theme, 10), .size = 12}}));
  return div({.display = Display::Flex, .direction = FlexDirection::Column, .gap_y = 6},
             std::move(heading), std::move(control));
}

// The frame both controls share; the hidden overflow clips the buttons' backgrounds to the 5 px
// rounded border.
Style control_style(const Theme& theme) {
  return {.display = Display::Flex,
          .align = Align::Center,
          .overflow_x = Overflow::Hidden,
          .overflow_y = Overflow::Hidden,
          .border = all_sides(1),
          .border_color = word(theme, 7),
          .radius = 5};
}

// A button of the two controls: its label centred, 28 high, a separator on its right unless it
// is the last.
Element segment(const Theme& theme, Style style, std::string label, uint32_t label_word,
                bool separator) {
  // These fields override whatever the caller set, while the caller's size and background are
  // kept.
  style.display = Display::Flex;
  style.height = px(28);
  style.justify = Justify::Center;
  style.align = Align::Center;
  style.text = {.color = word(theme, label_word), .size = 12, .line_height = 12};
  style.cursor = Cursor::PointingHand;
  if (separator) {
    style.border = {0, 1, 0, 0};
    style.border_color = word(theme, 7);
  }
  return div(std::move(style), text(std::move(label)));
}

// Equal shares grown from a zero basis: the three mode buttons split the width evenly, and the
// reset button takes what the two 36 px buttons leave.
Style growing() { return {.grow = 1, .shrink = 1, .basis = px(0)}; }

Element appearance_control(ThemeMode current, const Theme& theme, WeakView weak) {
  Element control = div(control_style(theme));
  for (const ModeRow& row : kModes) {
    const bool selected = row.mode == current;
    Style style = growing();
    // The hover background below equals this one for the selected button, so only the other
    // buttons change under the pointer.
    style.background = word(theme, selected ? 6 : 0);
    Element button =
        segment(theme, std::move(style), row.label, selected ? 8 : 9, row.mode != ThemeMode::Dark)
            .with_id(row.id)
            .with_hover({.background = word(theme, selected ? 6 : 4)});
    button.on_mouse_down(MouseButton::Left,
                         [weak, mode = row.mode](const MouseEvent&, EventContext& ev) {
                           // Stopped so the card's press listener, which focuses the modal, does
                           // not also run for this press.
                           ev.stop_propagation();
                           if (auto v = weak.upgrade()) {
                             v->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
                               // Each button captured its own mode, so a press applies that mode
                               // even when it is already the current one.
                               w.set_theme_mode(mode, ev.window(), cx);
                             });
                           }
                         });
    control.child(std::move(button));
  }
  return control;
}

Element size_button(const Theme& theme, Style style, std::string id, std::string label,
                    uint32_t label_word, bool separator, WeakView weak, WindowAction action) {
  style.background = word(theme, 0);
  Element button = segment(theme, std::move(style), std::move(label), label_word, separator)
                       .with_id(std::move(id))
                       .with_hover({.background = word(theme, 4)});
  // The button keeps no state: each press hands its window action to press_runs.
  button.on_mouse_down(MouseButton::Left, press_runs(std::move(weak), true, std::move(action)));
  return button;
}

Element size_control(const Theme& theme, float size, WeakView weak) {
  // Minus and plus stay 36 px and never shrink; the reset button between them grows.
  const Style fixed{.shrink = 0, .width = px(36)};
  // The middle button both shows the current size and resets it; minus and plus adjust by one step
  // each way.
  return div(control_style(theme),
             size_button(theme, fixed, "set-zoom-out", "−", 8, true, weak,
                         {.op = WindowOp::AdjustFontSize, .delta = -1}),
             size_button(theme, growing(), "set-zoom-reset", font_size_label(size), 9, true, weak,
                         {.op = WindowOp::ResetFontSize}),
             size_button(theme, fixed, "set-zoom-in", "+", 8, false, weak,
                         {.op = WindowOp::AdjustFontSize, .delta = 1}));
}

}  // namespace

// Both parts are rounded with lround, halves away from zero: a size of 12.5 shows as 13px, and a
// size equal to the default shows 100%.
std::string font_size_label(float size) {
  return fmt::format("{}px ({}%)", std::lround(size),
                     std::lround(size / kDefaultTerminalFontSize * 100));
}

Element render_general_tab(ThemeMode mode, const Theme& theme, WorkspaceView::Cx& cx,
                           float terminal_font_size) {
  // One weak handle serves every button of both controls.
  WeakView weak = cx.weak_handle();
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .padding = all_sides(16),
              .gap_y = 16},
             section(theme, "Appearance", "⇧⌘L", appearance_control(mode, theme, weak)),
             section(theme, "Terminal Text Size", "⌘- / ⌘+ / ⌘0",
                     size_control(theme, terminal_font_size, weak)));
}

}  // namespace wexl::ui::settings
