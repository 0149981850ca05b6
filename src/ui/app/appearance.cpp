/*
 * Clamps a requested terminal font size into its limits and stores it.
 */
#include "ui/app/appearance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wexl::ui {

bool ViewAppearance::set_terminal_font_size(float size) {
  size = std::clamp(size, kMinTerminalFontSize, kMaxTerminalFontSize);
  // Example: 40 clamps to 28; at 28 already, nothing changes and false returns.
  if (std::fabs(size - terminal_font_size) <= std::numeric_limits<float>::epsilon()) return false;
  terminal_font_size = size;
  return true;
}

}  // namespace wexl::ui
