#pragma once
// Element builders for the embedded glyphs, the logo and the brand marks. Each gives a square
// of the asked size that keeps its size in a flex row.

#include <cstdint>
#include <string_view>

#include "ui/assets/provider_brand.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// A glyph of "icons/" painted in `tint` (0xRRGGBB, opaque).
Element icon_svg(std::string_view path, uint32_t tint, float size);
// The product logo: the variant for dark backgrounds when `dark` is set.
Element logo_img(bool dark, float size);
// The brand's mark in the variant for the theme, or for SSH and custom targets a glyph tinted
// to suit it.
Element render_provider_icon(ProviderBrand brand, const Theme& theme, float size);
// The brand's mark at 16 px centred on a 26 px rounded tile, as the settings rows show it.
Element render_provider_badge(ProviderBrand brand, const Theme& theme);

}  // namespace wexl::ui
