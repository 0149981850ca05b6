#include "ui/pane/grid_fit.h"

#include <algorithm>
#include <cmath>

#include "ui/pane/terminal_pane_view.h"

namespace wexl::ui {
namespace {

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

GridSize fit_grid(const TerminalPaneView& pane, Size window) {
  const double available_w =
      std::max(200.0, double(window.width) - (pane.sidebar_visible ? kSidebarWidth : 0) -
                          (pane.inspector_visible ? kInspectorWidth : 0));
  const double available_h =
      std::max(100.0, double(window.height) - kTitleBarHeight - double(pane.top_offset));
  const double w = std::max(120.0, double(pane.width_share) * available_w - 2 * kPanePaddingX);
  const double h = std::max(60.0, available_h * double(pane.height_share) -
                                      double(pane.header_height) - 2 * kPanePaddingY);
  return {fit(w, std::max(5.0, double(pane.font_size) * 0.604)),
          fit(h, double(pane_line_height(pane.font_size)))};
}

}  // namespace wexl::ui
