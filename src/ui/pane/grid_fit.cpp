/*
 * Turns a pane's box and font size into a terminal grid: padding comes off each side, then whole
 * cells of the derived width and line height are counted.
 */
#include "ui/pane/grid_fit.h"

#include <algorithm>
#include <cmath>

namespace wexl::ui {
namespace {

// Floors to whole cells and caps at 65535 so the uint16_t cast cannot wrap.
uint16_t fit(double length, double pitch) {
  return static_cast<uint16_t>(std::min(std::floor(length / pitch), 65535.0));
}

}  // namespace

float pane_line_height(float font_size) {
  return static_cast<float>(std::max(12.0, std::round(double(font_size) * 1.385)));
}

float pane_cell_width(float font_size) {
  return static_cast<float>(std::max(5.0, double(font_size) * 0.604));
}

GridSize fit_grid(float font_size, Size box) {
  // Adding the padding back to the 120 and 60 floors gives the 144 by 76 smallest box.
  const double w = std::max(120.0, double(box.width) - 2 * kPanePaddingX);
  const double h = std::max(60.0, double(box.height) - 2 * kPanePaddingY);
  return {fit(w, double(pane_cell_width(font_size))), fit(h, double(pane_line_height(font_size)))};
}

}  // namespace wexl::ui
