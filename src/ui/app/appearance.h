#pragma once
// How the window looks: the colour set and the choice that gives it, the terminals' font size
// within its limits, and which side panels show.

#include "ui/theme/theme.h"

namespace wexl::ui {

inline constexpr float kDefaultTerminalFontSize = 13.0f;
inline constexpr float kMinTerminalFontSize = 9.0f;
inline constexpr float kMaxTerminalFontSize = 28.0f;

struct ViewAppearance {
  // The terminals' font size, kept within its limits; true when it changed by more than the
  // single-precision epsilon.
  bool set_terminal_font_size(float size);

  Theme theme;
  ThemeMode theme_mode = ThemeMode::Auto;
  float terminal_font_size = kDefaultTerminalFontSize;
  bool sidebar_visible = true;
  bool inspector_visible = false;
};

}  // namespace wexl::ui
