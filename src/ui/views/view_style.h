#pragma once
// Small drawing helpers shared by the views: theme words as colours and the common boxes.

#include <cstddef>

#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// Theme word `n` as an opaque colour.
inline Rgba word(const Theme& theme, size_t n) { return rgb(theme.words[n]); }

// A square box of `size` with its content centred, as the small icon buttons are drawn.
inline Style centred_square(float size, float radius) {
  return {.display = Display::Flex,
          .shrink = 0,
          .width = px(size),
          .height = px(size),
          .justify = Justify::Center,
          .align = Align::Center,
          .radius = radius,
          .cursor = Cursor::PointingHand};
}

// The caret of a one-line field edited at its end: 1.5 × 14 px in theme word 11, 1 px from the
// text after it (or before it, for the placeholder of an empty field).
inline Element text_caret(const Theme& theme, bool after_text) {
  Style s{.shrink = 0, .width = px(1.5f), .height = px(14), .background = word(theme, 11)};
  (after_text ? s.margin.left : s.margin.right) = 1;
  return div(s);
}

}  // namespace wexl::ui
