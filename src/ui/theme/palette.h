#pragma once
// The terminal's colours in the window's theme: the two 16-colour palettes (one per theme
// variant), the 256-colour table beyond them, and the default colours taken from theme words.

#include <cstdint>

#include "ui/kit/color.h"
#include "ui/theme/theme.h"

namespace wexl::ui::theme {

// Named terminal colours in the xterm numbering: the sixteen palette colours, then the
// defaults and the dim variants a terminal model may name.
// clang-format off
enum class NamedAnsiColor : uint16_t {
  black, red, green, yellow, blue, magenta, cyan, white,
  bright_black, bright_red, bright_green, bright_yellow,
  bright_blue, bright_magenta, bright_cyan, bright_white,
  foreground = 256, background, cursor,
  dim_black, dim_red, dim_green, dim_yellow, dim_blue, dim_magenta, dim_cyan, dim_white,
  bright_foreground, dim_foreground,
};
// clang-format on

// A terminal colour: named, an index into the 256-colour table, or direct red-green-blue.
struct AnsiColor {
  enum class Kind : uint8_t { named, indexed, rgb };
  Kind kind = Kind::named;
  NamedAnsiColor name = NamedAnsiColor::foreground;
  uint8_t index = 0;
  uint32_t rgb = 0;  // 0xRRGGBB

  static constexpr AnsiColor named(NamedAnsiColor n) { return {Kind::named, n, 0, 0}; }
  static constexpr AnsiColor indexed(uint8_t i) { return {Kind::indexed, {}, i, 0}; }
  static constexpr AnsiColor direct(uint32_t hex) { return {Kind::rgb, {}, 0, hex}; }
};

// Palette entry i (0 .. 15) of the light or the dark palette, as 0xRRGGBB.
uint32_t palette_color(bool dark, uint8_t i);

// The colour a cell draws with, opaque. The palette follows the theme's dark flag; the default
// foreground (and the cursor and dim foreground) is word 8 as a text colour but word 0 as a
// background, so a cell that names it as its background blends into the terminal.
Rgba resolve_ansi_color(AnsiColor color, bool foreground, const Theme& theme);

}  // namespace wexl::ui::theme
