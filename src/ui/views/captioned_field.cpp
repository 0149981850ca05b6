/*
 * Builds a flex column whose first child is the caption text, coloured from a 0xRRGGBB value, and
 * whose second child is the field itself.
 */
#include "ui/views/captioned_field.h"

namespace wexl::ui {

Element captioned_field(std::string caption, Element field, uint32_t color) {
  return div({.display = Display::Flex, .direction = FlexDirection::Column, .gap_y = 4},
             text(std::move(caption), {.text = {.color = rgb(color), .size = 11}}),
             std::move(field));
}

}  // namespace wexl::ui
