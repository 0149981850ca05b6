#pragma once
// A caption over a form field, as the custom-target editor lays out its inputs.

#include <cstdint>
#include <string>

#include "ui/kit/element.h"

namespace wexl::ui {

// The caption in 11 px text of `color` (0xRRGGBB) above `field`, 4 px apart.
Element captioned_field(std::string caption, Element field, uint32_t color);

}  // namespace wexl::ui
