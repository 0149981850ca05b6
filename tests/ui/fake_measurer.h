#pragma once

#include "ui/kit/text_measure.h"

namespace wexl::ui {

// Every byte advances half the font size, so layouts come out in round numbers.
class FakeMeasurer : public TextMeasurer {
 public:
  float width(std::string_view text, const FontSpec& font) const override {
    return static_cast<float>(text.size()) * font.size / 2;
  }
};

}  // namespace wexl::ui
