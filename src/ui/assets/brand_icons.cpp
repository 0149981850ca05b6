/*
 * Decides how each provider brand is drawn. A table indexed by brand gives either a themed image
 * path or a tinted glyph, and every builder wraps its result in a fixed square that will not
 * shrink.
 */
#include "ui/assets/brand_icons.h"

#include <array>
#include <string>

namespace wexl::ui {
namespace {

// How a brand is drawn: a marked image chosen by the theme's dark flag, or a tinted glyph.
struct BrandArt {
  // Brands with a single file repeat it for both themes.
  std::string_view light_path, dark_path;
  bool glyph = false;
  uint32_t light_tint = 0, dark_tint = 0;  // for glyphs; 0 with `secondary_word`: theme word 9
  bool secondary_word = false;
};

// Indexed by the brand's value, so the rows follow the order of the brand values.
constexpr std::array<BrandArt, ProviderBrand::kCount> kArt = {{
    {"brands/apple-light.svg", "brands/apple-dark.svg"},
    {"brands/aws-light.svg", "brands/aws-dark.svg"},
    {"brands/plim-light.svg", "brands/plim-dark.svg"},
    {"brands/docker.svg", "brands/docker.svg"},
    {"brands/kubernetes.svg", "brands/kubernetes.svg"},
    {"brands/orbstack.png", "brands/orbstack.png"},
    {"icons/provider-ssh.svg", "icons/provider-ssh.svg", true, 0x059669, 0x34D399},
    {"brands/claude.svg", "brands/claude.svg"},
    {"brands/openai-light.svg", "brands/openai-dark.svg"},
    {"brands/antigravity.svg", "brands/antigravity.svg"},
    {"icons/provider-generic.svg", "icons/provider-generic.svg", true, 0, 0, true},
}};

// Positions in theme.words: the generic glyph's tint, the badge's border and the badge's fill.
constexpr size_t kSecondaryTextWord = 9;
constexpr size_t kBorderWord = 7;
constexpr size_t kButtonWord = 5;

// Shrink 0 keeps a flex row from squeezing the icon below its size.
Style square(float size) { return {.shrink = 0, .width = px(size), .height = px(size)}; }

}  // namespace

Element icon_svg(std::string_view path, uint32_t tint, float size) {
  return svg(std::string(path), rgb(tint), square(size));
}

Element logo_img(bool dark, float size) {
  return image(dark ? "wexl-dark.svg" : "wexl.svg", square(size));
}

Element render_provider_icon(ProviderBrand brand, const Theme& theme, float size) {
  ProviderBrand::Value value = brand;
  // A value past the table, such as kCount itself, falls back to the Custom art.
  const BrandArt& art = kArt[value < kArt.size() ? value : ProviderBrand::Custom];
  std::string_view path = theme.dark ? art.dark_path : art.light_path;
  if (!art.glyph) return image(std::string(path), square(size));
  // The SSH glyph uses its fixed pair, for example 0x34D399 when dark; the generic glyph follows
  // the theme's colours.
  uint32_t tint = art.secondary_word ? theme.words[kSecondaryTextWord]
                                     : (theme.dark ? art.dark_tint : art.light_tint);
  return icon_svg(path, tint, size);
}

Element render_provider_badge(ProviderBrand brand, const Theme& theme) {
  // A 16 px icon centred in 26 px leaves 5 px on each side.
  return div(
      {
          .display = Display::Flex,
          .shrink = 0,
          .width = px(26),
          .height = px(26),
          .justify = Justify::Center,
          .align = Align::Center,
          .border = all_sides(1),
          .border_color = rgb(theme.words[kBorderWord]),
          .radius = 6,
          .background = rgb(theme.words[kButtonWord]),
      },
      render_provider_icon(brand, theme, 16));
}

}  // namespace wexl::ui
