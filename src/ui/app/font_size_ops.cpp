// The terminal font size of every pane: reset to the default and stepped within its range.
// Sizes are compared with the single-precision epsilon, so a step that cannot move the size
// redraws nothing.

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

bool same_size(float a, float b) {
  return std::fabs(a - b) <= std::numeric_limits<float>::epsilon();
}

// Stores `size` in the view and in every pane whose size differs; only those panes redraw.
void set_font_size(WorkspaceView& view, float size) {
  view.terminal_font_size = size;
  for (auto& [id, pane] : view.panes) {
    pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& pane_cx) {
      if (same_size(p.font_size, size)) return;
      p.font_size = size;
      pane_cx.notify();
    });
  }
}

}  // namespace

void WorkspaceView::reset_terminal_font_size(Cx& cx) {
  if (same_size(terminal_font_size, kDefaultTerminalFontSize)) return;
  set_font_size(*this, kDefaultTerminalFontSize);
  cx.notify();
}

void WorkspaceView::adjust_terminal_font_size(float delta, Cx& cx) {
  float next = std::clamp(terminal_font_size + delta, kMinTerminalFontSize, kMaxTerminalFontSize);
  if (same_size(next, terminal_font_size)) return;
  set_font_size(*this, next);
  cx.notify();
}

}  // namespace wexl::ui
