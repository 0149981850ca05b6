// The terminal font size of every pane: reset to the default and stepped within its range. A
// step that cannot move the size redraws nothing.

#include <cmath>
#include <limits>

#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

// Pushes the view's size into every pane whose size differs; only those panes redraw.
void push_font_size(WorkspaceView& view) {
  float size = view.appearance.terminal_font_size;
  for (auto& [id, pane] : view.panes) {
    pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& pane_cx) {
      if (std::fabs(p.font_size - size) <= std::numeric_limits<float>::epsilon()) return;
      p.font_size = size;
      pane_cx.notify();
    });
  }
}

}  // namespace

void WorkspaceView::reset_terminal_font_size(Cx& cx) {
  if (!appearance.set_terminal_font_size(kDefaultTerminalFontSize)) return;
  push_font_size(*this);
  cx.notify();
}

void WorkspaceView::adjust_terminal_font_size(float delta, Cx& cx) {
  if (!appearance.set_terminal_font_size(appearance.terminal_font_size + delta)) return;
  push_font_size(*this);
  cx.notify();
}

}  // namespace wexl::ui
