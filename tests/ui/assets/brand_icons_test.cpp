#include "ui/assets/brand_icons.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/ui/gui_app.h"
#include "ui/assets/wexl_assets.h"
#include "ui/kit/qt_render.h"
#include "ui/kit/window_core.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui {
namespace {

uint32_t opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

int channel_distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) {
    int x = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    d = std::max(d, x < 0 ? -x : x);
  }
  return d;
}

// Draws builders' elements at (10, 10) on a window filled with the theme's background word.
class BrandIconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_app();
    renderer = std::make_unique<Renderer>(std::make_shared<WexlAssets>());
    core = std::make_unique<WindowCore>(*renderer);
    core->set_content_size({60, 60});
  }

  RgbaImage draw(uint32_t background, std::function<Element()> child) {
    core->set_render([background, child](WindowCore&) {
      return div({.display = Display::Flex,
                  .width = full(),
                  .height = full(),
                  .padding = all_sides(10),
                  .align = Align::Start,
                  .background = rgb(background)},
                 div({.display = Display::Flex, .width = px(4)}, child().with_id("it")));
    });
    core->build_frame();
    return renderer->render(*core);
  }

  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<WindowCore> core;
};

TEST_F(BrandIconsTest, IconSvgPaintsItsShapeInTheTintAtAFixedSize) {
  RgbaImage img = draw(0xFFFFFF, [] { return icon_svg("icons/plus.svg", 0xFF0000, 24); });
  // Inside a 4 px flex row the icon keeps its 24 px.
  EXPECT_EQ(core->bounds_of("it"), (Rect{10, 10, 24, 24}));
  EXPECT_EQ(img.at(22, 22), 0xFFFF0000u);  // the crossing of the plus
  EXPECT_EQ(img.at(11, 11), 0xFFFFFFFFu);  // a corner stays background
  EXPECT_EQ(img.at(33, 33), 0xFFFFFFFFu);
}

TEST_F(BrandIconsTest, SshAndCustomGlyphsTakeTheirTints) {
  struct Case {
    ProviderBrand::Value brand;
    const Theme* theme;
    uint32_t tint;
  } cases[] = {
      {ProviderBrand::Ssh, &dark_theme(), 0x34D399},
      {ProviderBrand::Ssh, &light_theme(), 0x059669},
      {ProviderBrand::Custom, &light_theme(), 0x5C6470},
      {ProviderBrand::Custom, &dark_theme(), 0x939DA8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.brand));
    RgbaImage img =
        draw(c.theme->words[0], [&] { return render_provider_icon(c.brand, *c.theme, 24); });
    int tinted = 0;
    for (int y = 10; y < 34; ++y) {
      for (int x = 10; x < 34; ++x) {
        uint32_t p = img.at(x, y);
        tinted += p == opaque(c.tint);
        // Anything not background is the tint, partly covered at the edges of strokes.
        if (p != opaque(c.theme->words[0])) {
          EXPECT_LE(channel_distance(p, opaque(c.tint)),
                    channel_distance(opaque(c.theme->words[0]), opaque(c.tint)))
              << x << "," << y;
        }
      }
    }
    EXPECT_GT(tinted, 10);
  }
}

TEST_F(BrandIconsTest, BadgeShowsBorderWordAroundButtonWord) {
  for (const Theme* theme : {&light_theme(), &dark_theme()}) {
    SCOPED_TRACE(theme->dark);
    RgbaImage img = draw(theme->words[0],
                         [theme] { return render_provider_badge(ProviderBrand::Claude, *theme); });
    EXPECT_EQ(core->bounds_of("it"), (Rect{10, 10, 26, 26}));
    EXPECT_EQ(img.at(10, 23), opaque(theme->words[7]));  // left border, beside the corners
    EXPECT_EQ(img.at(23, 10), opaque(theme->words[7]));  // top border
    EXPECT_EQ(img.at(35, 23), opaque(theme->words[7]));  // right border
    EXPECT_EQ(img.at(12, 23), opaque(theme->words[5]));  // inside, left of the 16 px icon
    EXPECT_EQ(img.at(23, 33), opaque(theme->words[5]));  // inside, below it
    EXPECT_EQ(img.at(10, 10), opaque(theme->words[0]));  // the rounded corner is cut away
    // The claude mark sits centred: its ring paints left of centre, at the icon's middle row.
    EXPECT_NE(img.at(17, 23), opaque(theme->words[5]));
  }
}

TEST_F(BrandIconsTest, EveryBrandPaintsAt16PxOnBothThemes) {
  for (const Theme* theme : {&light_theme(), &dark_theme()}) {
    for (int i = 0; i < ProviderBrand::kCount; ++i) {
      ProviderBrand brand(static_cast<ProviderBrand::Value>(i));
      SCOPED_TRACE(std::string(brand.label()) + (theme->dark ? " dark" : " light"));
      RgbaImage img =
          draw(theme->words[0], [&] { return render_provider_icon(brand, *theme, 16); });
      EXPECT_EQ(core->bounds_of("it"), (Rect{10, 10, 16, 16}));
      int painted = 0;
      for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 26; ++x) painted += img.at(x, y) != opaque(theme->words[0]);
      EXPECT_GT(painted, 8);
      // Nothing outside its square.
      EXPECT_EQ(img.at(27, 18), opaque(theme->words[0]));
    }
  }
}

TEST_F(BrandIconsTest, LogoFollowsTheDarkFlag) {
  RgbaImage light = draw(0x808080, [] { return logo_img(false, 32); });
  EXPECT_EQ(core->bounds_of("it"), (Rect{10, 10, 32, 32}));
  RgbaImage dark = draw(0x808080, [] { return logo_img(true, 32); });
  // Between the frame and the cross: white square in the light logo, dark fill in the other.
  EXPECT_EQ(light.at(26, 15), 0xFFFFFFFFu);
  EXPECT_EQ(dark.at(26, 15), opaque(0x12161F));
  // The frame: dark stroke in the light logo, light stroke in the dark one.
  EXPECT_EQ(light.at(26, 12), opaque(0x181B20));
  EXPECT_EQ(dark.at(26, 12), opaque(0xE8EDF4));
}

}  // namespace
}  // namespace wexl::ui
