#include <gtest/gtest.h>

#include <cstdint>

#include "ui/theme/theme_sets.h"

namespace wexl::ui {
namespace {

// Every word of both sets, written out independently of the source table so that a slipped
// digit or a swapped row shows.
TEST(ThemeSets, EveryWordOfBothSets) {
  struct Row {
    uint32_t light, dark;
  } rows[18] = {
      {0xFFFFFF, 0x12161F}, {0xF5F7FA, 0x0C0F15},     {0xE6EAF1, 0x090B0F}, {0xF1F3F8, 0x171C26},
      {0xDCE1EB, 0x1D2330}, {0xD4DBE7, 0x252C3C},     {0xC9D2E2, 0x2D364A}, {0xD6DCE8, 0x232A38},
      {0x181B20, 0xE8EDF4}, {0x5C6470, 0x939DA8},     {0x8A93A0, 0x646E7A}, {0x0969DA, 0x58A6FF},
      {0xDDEBFF, 0x1C2A3F}, {0x1A7F37, 0x3FB950},     {0x9A6700, 0xD29922}, {0xCF222E, 0xF85149},
      {0x181B20, 0xE8EDF4}, {0x00000044, 0x00000099},
  };
  for (size_t i = 0; i < 18; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(light_theme().words[i], rows[i].light);
    EXPECT_EQ(dark_theme().words[i], rows[i].dark);
  }
  EXPECT_FALSE(light_theme().dark);
  EXPECT_TRUE(dark_theme().dark);
}

TEST(ThemeSets, ComparedWordByWordAndByTheFlag) {
  EXPECT_EQ(light_theme(), light_theme());
  EXPECT_NE(light_theme(), dark_theme());
  Theme t = dark_theme();
  t.dark = false;
  EXPECT_NE(t, dark_theme());
  t = dark_theme();
  t.words[17] = 0x00000044;
  EXPECT_NE(t, dark_theme());
  // A default record is the dark flag with no colours: no set is mistaken for it.
  EXPECT_NE(Theme{}, dark_theme());
  EXPECT_EQ(static_cast<int>(ThemeMode::Auto), 0);
  EXPECT_EQ(static_cast<int>(ThemeMode::Light), 1);
  EXPECT_EQ(static_cast<int>(ThemeMode::Dark), 2);
}

}  // namespace
}  // namespace wexl::ui
