#pragma once
// How many terminal columns and rows fit a pane's share of the window, and the cell pitch they
// are drawn at. Worked out every frame from the window's content size and what the pane tree
// wrote into the pane.

#include <cstdint>

#include "ui/kit/geometry.h"

namespace wexl::ui {

class TerminalPaneView;

// Space the window's chrome takes beside and above the pane area, and around a pane's grid.
inline constexpr float kSidebarWidth = 264;
inline constexpr float kInspectorWidth = 260;
inline constexpr float kTitleBarHeight = 38;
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

// The grid that fits the pane in a window of `window` content size, before the pane's own
// floor of 20 by 5.
GridSize fit_grid(const TerminalPaneView& pane, Size window);

}  // namespace wexl::ui
