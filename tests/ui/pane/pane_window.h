#pragma once
// A pane drawn as the whole content of a headless window: each frame renders the pane, lays it
// out and routes events to its listeners, so tests can press, type and scroll at the places the
// layout computed.

#include <optional>

#include "tests/ui/fake_measurer.h"
#include "ui/kit/window_core.h"
#include "ui/pane/grid_fit.h"
#include "ui/pane/pane_fixture.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui::panetest {

// The measurer of the window fixtures: fixed cell sizes.
inline const FakeMeasurer kMeasurer;

class PaneWindowFixture : public PaneFixture {
 protected:
  explicit PaneWindowFixture(const TextMeasurer& measurer,
                             PaneSettings settings = {.theme = dark_theme()})
      : PaneFixture(settings), window(measurer) {
    // The pane area of a 1280 by 820 window with the sidebar: 126 by 42 cells at 13 px.
    window.set_content_size({1016, 782});
    window.set_render([this](WindowCore& w) {
      return div({.width = full(), .height = full()},
                 pane->update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
                   return p.render(w, cx);
                 }));
    });
  }

  // Draws a frame, which lays the pane out and fits its grid to its box.
  void frame() { window.build_frame(); }
  void set(auto&& f) {
    pane->update([&](TerminalPaneView& p, TerminalPaneView::Cx&) { f(p); });
  }

  const LayoutBox& pane_box() const { return window.root_box().children.at(0); }
  // The rectangle of cell (row, col) of the drawn grid.
  Rect cell(int row, int col) const {
    const Rect grid = pane_box().children.at(0).bounds;
    const float w = pane_cell_width(view().font_size), h = pane_line_height(view().font_size);
    return {grid.x + w * float(col), grid.y + h * float(row), w, h};
  }
  static Point centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

  GridSize screen_size() const {
    return view().terminal()->with([](const term::Terminal& t) {
      return GridSize{t.cols(), t.rows()};
    });
  }
  size_t display_offset() const {
    return view().terminal()->with([](const term::Terminal& t) { return t.display_offset(); });
  }
  bool key(std::string name, std::string text = {}, Modifiers mods = {}) {
    return window.key_down({std::move(name), std::move(text), mods});
  }
  void wheel(float dy, ScrollUnit unit) {
    window.scroll({centre(pane_box().bounds), {0, dy}, unit, {}});
  }

  WindowCore window;
};

}  // namespace wexl::ui::panetest
