/*
 * Checks how terminal colours resolve against the light and dark themes. The sixteen named or
 * indexed entries differ per theme, while the 256-colour cube, the grey ramp and direct colours
 * ignore it, and defaults come from theme words. It also checks which theme a mode and a system
 * appearance select and what the toggle switches to. hex_of makes every comparison use only the
 * RGB part.
 */
#include "ui/theme/palette.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ui/theme/theme_choice.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui::theme {
namespace {

using N = NamedAnsiColor;

// Asserts the colour is opaque, then drops the alpha byte that to_argb32 puts on top, so
// expectations are plain 0xRRGGBB.
uint32_t hex_of(Rgba c) {
  EXPECT_EQ(c.a, 1.0f);
  return to_argb32(c) & 0xFFFFFF;
}

TEST(ResolveAnsiColor, TheTwoPalettesChosenByTheDarkFlag) {
  const uint32_t light[16] = {0x24292F, 0xCF222E, 0x116329, 0x9A6700, 0x0969DA, 0x8250DF,
                              0x1B7C83, 0x57606A, 0x6E7781, 0xA40E26, 0x1A7F37, 0x7D4E00,
                              0x218BFF, 0x6639BA, 0x3192AA, 0x32383F};
  const uint32_t dark[16] = {0x161B22, 0xF85149, 0x3FB950, 0xD29922, 0x58A6FF, 0xBC8CFF,
                             0x39C5CF, 0xB1BAC4, 0x6E7681, 0xFF7B72, 0x56D364, 0xE3B341,
                             0x79C0FF, 0xD2A8FF, 0x56D4DD, 0xF0F6FC};
  // Named and indexed forms of entries 0..15 must agree, and foreground and background use resolve
  // the same way.
  for (uint8_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(int(i));
    for (bool fg : {true, false}) {
      EXPECT_EQ(hex_of(resolve_ansi_color(AnsiColor::named(N(i)), fg, light_theme())), light[i]);
      EXPECT_EQ(hex_of(resolve_ansi_color(AnsiColor::named(N(i)), fg, dark_theme())), dark[i]);
      EXPECT_EQ(hex_of(resolve_ansi_color(AnsiColor::indexed(i), fg, light_theme())), light[i]);
      EXPECT_EQ(hex_of(resolve_ansi_color(AnsiColor::indexed(i), fg, dark_theme())), dark[i]);
    }
    // Dim black .. dim white are the palette entries, not dimmed.
    if (i < 8) {
      // Relies on the dim names following dim_black in NamedAnsiColor, in the same order as the
      // first eight entries.
      N dim = N(uint16_t(N::dim_black) + i);
      EXPECT_EQ(hex_of(resolve_ansi_color(AnsiColor::named(dim), true, dark_theme())), dark[i]);
      EXPECT_EQ(hex_of(resolve_ansi_color(AnsiColor::named(dim), true, light_theme())), light[i]);
    }
  }
}

// Cube indices are 16 + 36r + 6g + b, with level 1 at 0x5F, 2 at 0x87, 3 at 0xAF and 5 at 0xFF, so
// 67 is r 1, g 2, b 3, giving 0x5F87AF. Greys from 232 step by 10 from 8, so 244 is 8 + 12 × 10 =
// 0x80.
TEST(ResolveAnsiColor, CubeGreysAndDirectColoursIgnoreTheTheme) {
  struct Case {
    AnsiColor color;
    uint32_t expect;
  } cases[] = {
      {AnsiColor::indexed(16), 0x000000},      {AnsiColor::indexed(17), 0x00005F},
      {AnsiColor::indexed(196), 0xFF0000},     {AnsiColor::indexed(231), 0xFFFFFF},
      {AnsiColor::indexed(67), 0x5F87AF},      {AnsiColor::indexed(232), 0x080808},
      {AnsiColor::indexed(244), 0x808080},     {AnsiColor::indexed(255), 0xEEEEEE},
      {AnsiColor::direct(0x123456), 0x123456},
  };
  for (const Case& c : cases) {
    for (const Theme* t : {&light_theme(), &dark_theme()}) {
      for (bool fg : {true, false}) {
        EXPECT_EQ(hex_of(resolve_ansi_color(c.color, fg, *t)), c.expect)
            << std::hex << c.expect << " dark " << t->dark << " fg " << fg;
      }
    }
  }
}

TEST(ResolveAnsiColor, DefaultsComeFromThemeWords) {
  struct Case {
    N name;
    bool foreground;
    int word;  // -1: palette entry 15
  } cases[] = {
      {N::foreground, true, 8},
      {N::foreground, false, 0},
      {N::cursor, true, 8},
      {N::cursor, false, 0},
      {N::dim_foreground, true, 8},
      {N::dim_foreground, false, 0},
      {N::background, true, 0},
      {N::background, false, 0},
      {N::bright_foreground, true, -1},
      {N::bright_foreground, false, -1},
  };
  for (const Case& c : cases) {
    for (const Theme* t : {&light_theme(), &dark_theme()}) {
      SCOPED_TRACE(::testing::Message()
                   << int(c.name) << " fg " << c.foreground << " dark " << t->dark);
      // Foreground, cursor and dim foreground take word 8 as a foreground and word 0 otherwise.
      // Background takes word 0 either way, and bright foreground is palette entry 15 for the
      // theme's dark flag.
      uint32_t expect = c.word < 0 ? palette_color(t->dark, 15) : t->words[size_t(c.word)];
      EXPECT_EQ(hex_of(resolve_ansi_color(AnsiColor::named(c.name), c.foreground, *t)), expect);
    }
  }
}

TEST(ThemeChoice, EffectiveThemeByModeAndAppearance) {
  struct Case {
    ThemeMode mode;
    Appearance appearance;
    bool light;
  } cases[] = {
      {ThemeMode::Light, Appearance::Dark, true},
      {ThemeMode::Light, Appearance::VibrantDark, true},
      {ThemeMode::Dark, Appearance::Light, false},
      {ThemeMode::Dark, Appearance::VibrantLight, false},
      {ThemeMode::Auto, Appearance::Light, true},
      {ThemeMode::Auto, Appearance::VibrantLight, true},
      {ThemeMode::Auto, Appearance::Dark, false},
      {ThemeMode::Auto, Appearance::VibrantDark, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.mode) << " " << int(c.appearance));
    // An explicit mode wins over the appearance; Auto follows it, with the vibrant variants
    // counting as their plain form.
    EXPECT_EQ(effective_theme(c.mode, c.appearance), c.light ? light_theme() : dark_theme());
    EXPECT_EQ(is_light_appearance(c.appearance),
              c.appearance == Appearance::Light || c.appearance == Appearance::VibrantLight);
    // The toggle always leaves for the opposite of what is shown, as an explicit mode.
    EXPECT_EQ(toggled_mode(c.mode, c.appearance), c.light ? ThemeMode::Dark : ThemeMode::Light);
  }
}

TEST(ThemeChoice, ToggleFromAutoUnderADarkAppearanceThenBack) {
  ThemeMode mode = ThemeMode::Auto;
  // After one toggle the mode is an explicit Light, so later appearance changes no longer switch
  // the theme. A second toggle, with the light theme still shown, gives Dark.
  mode = toggled_mode(mode, Appearance::Dark);
  EXPECT_EQ(mode, ThemeMode::Light);
  EXPECT_EQ(effective_theme(mode, Appearance::Dark), light_theme());
  // The system turning dark again changes nothing: the mode is explicit now.
  EXPECT_EQ(effective_theme(mode, Appearance::VibrantDark), light_theme());
  mode = toggled_mode(mode, Appearance::Dark);
  EXPECT_EQ(mode, ThemeMode::Dark);
  EXPECT_EQ(effective_theme(mode, Appearance::Light), dark_theme());
}

TEST(ThemeChoice, BackdropWordReadsAsBlackWithAlpha) {
  // Word 17 is 0xRRGGBBAA: read as 0xRRGGBB it would be a blue, not a translucent black.
  const Rgba light = rgba(light_theme().words[17]);
  const Rgba dark = rgba(dark_theme().words[17]);
  EXPECT_EQ(to_argb32(light), 0x44000000u);
  EXPECT_EQ(to_argb32(dark), 0x99000000u);
}

}  // namespace
}  // namespace wexl::ui::theme
