/*
 * Builds the buttons shared by the settings tabs as styled divs with a 1 px border, a centred
 * label and a pointing-hand cursor; hover changes only the background. Theme words are passed as
 * indices and resolved through word(). None of these functions attaches a listener, so callers add
 * their own mouse handlers to the element they get back.
 */
#include "ui/views/settings_controls.h"

#include "ui/views/view_style.h"

namespace wexl::ui::settings {

// All four theme words come from `look`. No id is set here, so a caller that needs one adds it.
Element row_button(std::string label, ButtonWords look, const Theme& theme) {
  return div({.display = Display::Flex,
              .shrink = 0,
              .height = px(22),
              .padding = sides_xy(8, 0),
              .justify = Justify::Center,
              .align = Align::Center,
              .border = all_sides(1),
              .border_color = word(theme, look.border),
              .radius = 4,
              .background = word(theme, look.background),
              .text = {.color = word(theme, look.label), .size = 12, .line_height = 12},
              .cursor = Cursor::PointingHand},
             text(std::move(label)))
      .with_hover({.background = word(theme, look.hover)});
}

// `ready` chooses between two word sets. The accented set uses border and label 11, background 12
// and hover 6; the muted set uses border 7, background 3, label 10 and hover 4. Neither set
// disables the button.
Element add_button(const char* id, bool ready, const Theme& theme) {
  return div({.display = Display::Flex,
              .shrink = 0,
              .height = px(28),
              .padding = sides_xy(12, 0),
              .justify = Justify::Center,
              .align = Align::Center,
              .border = all_sides(1),
              .border_color = word(theme, ready ? 11 : 7),
              .radius = 5,
              .background = word(theme, ready ? 12 : 3),
              .text = {.color = word(theme, ready ? 11 : 10), .size = 12, .line_height = 12},
              .cursor = Cursor::PointingHand},
             text("+ Add"))
      .with_id(id)
      .with_hover({.background = word(theme, ready ? 6 : 4)});
}

// A selected chip uses the same accented words as a ready add button. An unselected chip uses
// background 0 and label 9, with hover 4.
Element choice_chip(const char* id, Element icon, std::string label, bool selected,
                    const Theme& theme) {
  return div({.display = Display::Flex,
              .height = px(24),
              .padding = sides_xy(8, 0),
              .gap_x = 4,
              .justify = Justify::Center,
              .align = Align::Center,
              .border = all_sides(1),
              .border_color = word(theme, selected ? 11 : 7),
              .radius = 4,
              .background = word(theme, selected ? 12 : 0),
              .text = {.color = word(theme, selected ? 11 : 9), .size = 12, .line_height = 12},
              .cursor = Cursor::PointingHand},
             std::move(icon), text(std::move(label)))
      .with_id(id)
      .with_hover({.background = word(theme, selected ? 6 : 4)});
}

}  // namespace wexl::ui::settings
