#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/geometry.h"

namespace wexl::ui {

// The text size every element inherits unless an ancestor sets another: the root rem.
inline constexpr float kRootTextSize = 16;

struct FontSpec {
  std::string family;  // empty: the platform's default sans-serif face
  float size = kRootTextSize;
  int weight = 400;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// Measures text and intrinsic image sizes for layout. The platform layer measures with the real
// fonts; tests use a fixed-advance fake so layouts can be checked exactly.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual float width(std::string_view text, const FontSpec& font) const = 0;
  // The natural size of an svg or image asset, used when the style leaves a side automatic.
  virtual Size asset_size(const std::string& path) const {
    (void)path;
    return {};
  }
};

// Breaks text into lines: at every newline, and, unless `nowrap`, greedily between words so that
// each line fits `max_width` when given. A word wider than the limit (a long path) is broken
// between characters. With `max_lines` (not 0) at most that many lines, the last ending in "…"
// (within `max_width`) when text was cut; the text past them is not measured. With `max_lines`
// and `nowrap`, a line wider than `max_width` is cut to end in "…" within it.
std::vector<std::string> wrap_text(std::string_view text, const FontSpec& font,
                                   std::optional<float> max_width, bool nowrap,
                                   const TextMeasurer& measurer, size_t max_lines = 0);

// The widest single word: the narrowest box wrapping text can get without overflowing.
float longest_word_width(std::string_view text, const FontSpec& font, const TextMeasurer& measurer);

}  // namespace wexl::ui
