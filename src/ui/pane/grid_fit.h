#pragma once
// How many terminal columns and rows fit a pane's box, and the cell pitch they are drawn at. The
// layout hands each pane its box; the grid follows from it and the font's cell size.

#include <cstdint>

#include "ui/kit/geometry.h"

namespace wexl::ui {

// Space around a pane's grid inside its box.
inline constexpr float kPanePaddingX = 12;  // each side
inline constexpr float kPanePaddingY = 8;   // top and bottom

// Line height in whole px: f x 1.385 rounded (halves away from zero), at least 12.
float pane_line_height(float font_size);
// Cell width, fractional: f x 0.604, at least 5.
float pane_cell_width(float font_size);

struct GridSize {
  uint16_t cols = 0;
  uint16_t rows = 0;
  friend bool operator==(const GridSize&, const GridSize&) = default;
};

// The grid that fits a pane's box (its padding included) at a font size, before the pane's own
// floor of 20 by 5. A box smaller than 144 by 76 counts as that.
GridSize fit_grid(float font_size, Size box);

}  // namespace wexl::ui
