// The window's colours: the effective variant, applying a theme to the view and its panes, and
// the user's appearance choices.

#include "ui/app/workspace_view.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui {

bool effective_light(ThemeMode mode, Appearance appearance) {
  if (mode == ThemeMode::Light) return true;
  if (mode == ThemeMode::Dark) return false;
  return appearance == Appearance::Light || appearance == Appearance::VibrantLight;
}

const Theme& effective_theme(ThemeMode mode, Appearance appearance) {
  return effective_light(mode, appearance) ? light_theme() : dark_theme();
}

void WorkspaceView::apply_theme(const Theme& next, Cx&) {
  if (next == theme) return;
  theme = next;
  for (auto& [id, pane] : panes) {
    pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& pane_cx) {
      if (p.theme == next) return;
      p.theme = next;
      pane_cx.notify();
    });
  }
}

void WorkspaceView::toggle_appearance(WindowCore& window, Cx& cx) {
  theme_mode =
      effective_light(theme_mode, window.appearance()) ? ThemeMode::Dark : ThemeMode::Light;
  apply_theme(effective_theme(theme_mode, window.appearance()), cx);
  cx.notify();
}

void WorkspaceView::set_theme_mode(ThemeMode mode, WindowCore& window, Cx& cx) {
  theme_mode = mode;
  apply_theme(effective_theme(theme_mode, window.appearance()), cx);
  cx.notify();
}

}  // namespace wexl::ui
