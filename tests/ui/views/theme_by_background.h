#pragma once
// Window tests learn the theme from a spot of the window's background. Only a theme's own word 0
// counts: before its first paint the window is black, which a zeroed table of words would match.

#include <cstdint>
#include <optional>

#include "ui/theme/theme_sets.h"

namespace wexl::ui {

// The theme whose background `pixel` is, or none (no pixel, or not painted yet).
inline const Theme* theme_by_background(std::optional<uint32_t> pixel) {
  for (const Theme* t : {&light_theme(), &dark_theme()}) {
    if (pixel == t->words[0]) return t;
  }
  return nullptr;
}

}  // namespace wexl::ui
