// The window's colours: the effective variant, applying a theme to the view and its panes, and
// the user's appearance choices.

#include "ui/app/workspace_view.h"
#include "ui/theme/theme_choice.h"

namespace wexl::ui {

void WorkspaceView::apply_theme(const Theme& next, Cx&) {
  if (next == appearance.theme) return;
  appearance.theme = next;
  for (auto& [id, pane] : panes) {
    pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& pane_cx) {
      if (p.theme == next) return;
      p.theme = next;
      pane_cx.notify();
    });
  }
}

void WorkspaceView::toggle_appearance(WindowCore& window, Cx& cx) {
  appearance.theme_mode = theme::toggled_mode(appearance.theme_mode, window.appearance());
  apply_theme(theme::effective_theme(appearance.theme_mode, window.appearance()), cx);
  cx.notify();
}

void WorkspaceView::set_theme_mode(ThemeMode mode, WindowCore& window, Cx& cx) {
  appearance.theme_mode = mode;
  apply_theme(theme::effective_theme(appearance.theme_mode, window.appearance()), cx);
  cx.notify();
}

}  // namespace wexl::ui
