/*
 * Turns a terminal colour into an opaque colour for the theme. Palette entries and the dim
 * variants come from the light or dark sixteen-entry table, picked by the theme's dark flag.
 * Indexed colours past 16 are worked out from a six-level cube and a grey ramp. The default
 * colours come from theme words, and resolve_ansi_color chooses among these by the colour's kind.
 */
#include "ui/theme/palette.h"

namespace wexl::ui::theme {
namespace {

// index: light, dark.
constexpr uint32_t kPalettes[16][2] = {
    {0x24292F, 0x161B22},  // black
    {0xCF222E, 0xF85149},  // red
    {0x116329, 0x3FB950},  // green
    {0x9A6700, 0xD29922},  // yellow
    {0x0969DA, 0x58A6FF},  // blue
    {0x8250DF, 0xBC8CFF},  // magenta
    {0x1B7C83, 0x39C5CF},  // cyan
    {0x57606A, 0xB1BAC4},  // white
    {0x6E7781, 0x6E7681},  // bright black
    {0xA40E26, 0xFF7B72},  // bright red
    {0x1A7F37, 0x56D364},  // bright green
    {0x7D4E00, 0xE3B341},  // bright yellow
    {0x218BFF, 0x79C0FF},  // bright blue
    {0x6639BA, 0xD2A8FF},  // bright magenta
    {0x3192AA, 0x56D4DD},  // bright cyan
    {0x32383F, 0xF0F6FC},  // bright white
};

// Each channel must be in 0 .. 255, or it spills into the channel above it.
constexpr uint32_t hex(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// Entries 16 .. 255: the 6 x 6 x 6 cube, then 24 greys.
uint32_t table_color(bool dark, uint8_t i) {
  // Entries 0 .. 15 are the palette itself, so an indexed colour there follows the theme just as a
  // named one does.
  if (i < 16) return palette_color(dark, i);
  if (i < 232) {
    // Example: i = 196 gives j = 180, so red is step(5) = 255 and green and blue are step(0) = 0,
    // which is 0xFF0000.
    const uint32_t j = i - 16u;
    auto step = [](uint32_t s) { return s == 0 ? 0u : 55u + 40u * s; };
    return hex(step(j / 36), step((j / 6) % 6), step(j % 6));
  }
  // The greys run from i = 232, giving 8, to i = 255, giving 238, in steps of 10.
  const uint32_t grey = 8u + 10u * (i - 232u);
  return hex(grey, grey, grey);
}

uint32_t named_color(NamedAnsiColor name, bool foreground, const Theme& theme) {
  const auto n = static_cast<uint16_t>(name);
  if (n < 16) return palette_color(theme.dark, static_cast<uint8_t>(n));
  const auto dim_black = static_cast<uint16_t>(NamedAnsiColor::dim_black);
  // dim_black .. dim_white map onto palette entries 0 .. 7 at full strength.
  if (n >= dim_black && n < dim_black + 8) {
    return palette_color(theme.dark, static_cast<uint8_t>(n - dim_black));  // not dimmed
  }
  switch (name) {
    case NamedAnsiColor::bright_foreground:
      return palette_color(theme.dark, 15);
    case NamedAnsiColor::foreground:
    case NamedAnsiColor::cursor:
    case NamedAnsiColor::dim_foreground:
      return foreground ? theme.words[8] : theme.words[0];
    // This case takes background and any value the cases above do not list.
    default:  // background
      return theme.words[0];
  }
}

}  // namespace

// The mask keeps every uint8_t inside the table; for example, 17 reads entry 1.
uint32_t palette_color(bool dark, uint8_t i) { return kPalettes[i & 15][dark ? 1 : 0]; }

Rgba resolve_ansi_color(AnsiColor color, bool foreground, const Theme& theme) {
  switch (color.kind) {
    case AnsiColor::Kind::rgb:
      // The mask drops the top byte, so only 24 bits of colour reach rgb.
      return rgb(color.rgb & 0xFFFFFF);
    case AnsiColor::Kind::indexed:
      return rgb(table_color(theme.dark, color.index));
    case AnsiColor::Kind::named:
      break;
  }
  return rgb(named_color(color.name, foreground, theme));
}

}  // namespace wexl::ui::theme
