// The settings modal's General tab over the real root view: the selected appearance follows the
// view's mode, its buttons switch the theme, the size buttons step the terminal text within its
// range, and the card ends below the size control.

#include <gtest/gtest.h>

#include "tests/ui/views/frame_fixture.h"
#include "ui/theme/theme_sets.h"
#include "ui/views/settings_tabs.h"

namespace wexl::ui {
namespace {

TEST(GeneralTabText, SizeLabelRoundsHalvesAwayFromZero) {
  struct Case {
    float size;
    const char* label;
  };
  for (const Case& c :
       {Case{13, "13px (100%)"}, Case{9, "9px (69%)"}, Case{28, "28px (215%)"},
        Case{16, "16px (123%)"}, Case{12.5f, "13px (96%)"}, Case{19.5f, "20px (150%)"}}) {
    EXPECT_EQ(settings::font_size_label(c.size), c.label);
  }
}

class GeneralTabTest : public FrameTest {
 protected:
  GeneralTabTest() {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.settings.tab = SettingsTab::general;
      w.open_settings(window, cx);
    });
  }
  uint32_t fill(const std::string& id) {
    Rect b = bounds(id);
    return pixel(b.x + 4, b.y + 4);
  }
  float size() const { return v().appearance.terminal_font_size; }
};

TEST_F(GeneralTabTest, AtStartAutoIsSelectedAndTheSizeReads13) {
  const Theme& t = v().appearance.theme;
  EXPECT_EQ(fill("set-theme-auto"), t.words[6]);
  EXPECT_EQ(fill("set-theme-light"), t.words[0]);
  EXPECT_EQ(fill("set-theme-dark"), t.words[0]);
  EXPECT_EQ(text_of("set-zoom-reset"), "13px (100%)");
  // The three modes share the width; the size control's ends are 36 px.
  EXPECT_EQ(bounds("set-theme-auto").width, bounds("set-theme-dark").width);
  EXPECT_EQ(bounds("set-zoom-out").width, 36);
  EXPECT_EQ(bounds("set-zoom-in").width, 36);
  EXPECT_EQ(bounds("set-zoom-in").height, 28);
  // The separators: a border on the right of Auto and Light, none on Dark.
  Rect light = bounds("set-theme-light");
  EXPECT_EQ(pixel(light.right() - 0.5f, light.y + 14), t.words[7]);
  Rect dark = bounds("set-theme-dark");
  EXPECT_NE(pixel(dark.right() - 1.5f, dark.y + 14), t.words[7]);
}

TEST_F(GeneralTabTest, ModeButtonsSwitchTheThemeAndTheSelection) {
  ASSERT_EQ(window.appearance(), Appearance::Dark);
  press("set-theme-light");
  EXPECT_EQ(v().appearance.theme_mode, ThemeMode::Light);
  EXPECT_EQ(v().appearance.theme, light_theme());
  EXPECT_EQ(fill("set-theme-light"), light_theme().words[6]);
  EXPECT_EQ(fill("settings-modal"), light_theme().words[3]);
  press("set-theme-auto");
  EXPECT_EQ(v().appearance.theme, dark_theme());  // the system is dark
  press("set-theme-dark");
  press("set-theme-dark");  // again: nothing changes
  EXPECT_EQ(v().appearance.theme_mode, ThemeMode::Dark);
  EXPECT_EQ(v().appearance.theme, dark_theme());
  // ⇧⌘L makes the choice explicit and the selection follows.
  EXPECT_TRUE(key("l", {.shift = true, .platform = true}));
  EXPECT_EQ(fill("set-theme-light"), light_theme().words[6]);
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
}

TEST_F(GeneralTabTest, SizeButtonsStepWithinTheRange) {
  for (int i = 0; i < 3; ++i) press("set-zoom-in");
  EXPECT_EQ(size(), 16);
  EXPECT_EQ(text_of("set-zoom-reset"), "16px (123%)");
  press("set-zoom-reset");
  EXPECT_EQ(text_of("set-zoom-reset"), "13px (100%)");
  for (int i = 0; i < 6; ++i) press("set-zoom-out");
  EXPECT_EQ(text_of("set-zoom-reset"), "9px (69%)");
  redraws();
  press("set-zoom-out");  // at the floor: nothing changes, nothing redraws
  EXPECT_EQ(size(), 9);
  EXPECT_TRUE(redraws().empty());
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.adjust_terminal_font_size(30, cx); });
  press("set-zoom-in");
  EXPECT_EQ(text_of("set-zoom-reset"), "28px (215%)");
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
}

TEST_F(GeneralTabTest, TheCardEndsBelowTheSizeControl) {
  Rect card = bounds("settings-modal"), plus = bounds("set-zoom-in");
  // The control's bottom border, the tab's padding, the card's border.
  EXPECT_EQ(card.bottom(), plus.bottom() + 1 + 16 + 1);
}

}  // namespace
}  // namespace wexl::ui
