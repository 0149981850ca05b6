#pragma once
// Small drawing helpers shared by the views: theme words as colours and the common boxes.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "proto/text.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// A text from outside (a title, a name, a path, an error) drawn on a line of a view. Every such
// text is drawn through here, with its controls, bidi controls and the characters that draw
// nothing as visible escapes, so none can break its line, change the order of the text around it
// or pass for another.
inline Element label_text(std::string_view raw, Style style = {}) {
  return text(text::escape_for_line(raw), std::move(style));
}

// A text from outside of many lines (a mail body): its line breaks and tabs kept, every other
// control, bidi control or character that draws nothing a visible escape as in a label.
inline Element lines_text(std::string_view raw, Style style = {}) {
  return text(text::escape_for_lines(raw), std::move(style));
}

// A status line: a text from outside on at most three lines, the last ending in "…" when cut.
inline Element status_text(std::string_view raw, Style style = {}) {
  style.max_lines = 3;
  return label_text(raw, std::move(style));
}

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

// What an input method is still composing, drawn after a field's text: underlined, in the
// field's text colour (word 8).
inline Element preedit_text(std::string composing, const Theme& theme) {
  return text(std::move(composing), {.shrink = 0,
                                     .border = {0, 0, 1, 0},
                                     .border_color = word(theme, 8),
                                     .text = {.color = word(theme, 8)}});
}

// The caret of a one-line field edited at its end: 1.5 px wide in theme word 11, 1 px from the
// text after it (or before it, for the placeholder of an empty field); input methods place
// their candidates by it.
inline Element text_caret(const Theme& theme, bool after_text, float height = 14) {
  Style s{.shrink = 0, .width = px(1.5f), .height = px(height), .background = word(theme, 11)};
  (after_text ? s.margin.left : s.margin.right) = 1;
  return div(s).mark_caret();
}

}  // namespace wexl::ui
