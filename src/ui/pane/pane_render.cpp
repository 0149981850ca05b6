// A pane's drawing: the grid fitted to the window every frame, then the visible screen as one
// cell grid, or the label until output arrives, and the way back to the live screen while the
// view is scrolled back.

#include <fmt/format.h>

#include <memory>

#include "proto/text.h"
#include "ui/pane/grid_fit.h"
#include "ui/pane/pane_listeners.h"
#include "ui/pane/pane_rows.h"
#include "ui/pane/terminal_pane_view.h"

namespace wexl::ui {
namespace {

// The terminal's face; the kit falls back to an installed monospace face where it is missing.
constexpr const char* kPaneFontFamily = "Menlo";

Element live_button(size_t display_offset, const Theme& theme) {
  Element label = text(
      fmt::format("↓ Live (-{})", display_offset),
      {.text = {.color = rgb(theme.words[11]), .size = 12, .line_height = 12, .nowrap = true}});
  return div({.display = Display::Flex,
              .height = px(26),
              .padding = {.right = 10, .left = 10},
              .justify = Justify::Center,
              .align = Align::Center,
              .position = Position::Absolute,
              .inset = {.right = px(16), .bottom = px(12)},
              .border = all_sides(1),
              .border_color = rgb(theme.words[7]),
              .background = rgb(theme.words[5]),
              .cursor = Cursor::PointingHand},
             std::move(label))
      .with_id("btn-scroll-bottom")
      .with_hover({.background = rgb(theme.words[6])});
}

}  // namespace

bool TerminalPaneView::fit_box(Cx& cx) {
  if (!box_) return false;
  const GridSize fit = fit_grid(font_size, *box_);
  const GridSize before{cols_, rows_};
  resize_grid(fit.cols, fit.rows, cx);
  return GridSize{cols_, rows_} != before;
}

bool TerminalPaneView::place(const Rect& box, Cx& cx) {
  const Size size{box.width, box.height};
  if (box_ && *box_ == size) return false;
  box_ = size;
  bool changed = fit_box(cx);
  if (!grid_fitted_) note_fitted(cx);
  return changed;
}

Element TerminalPaneView::render(WindowCore& window, Cx& cx) {
  Element pane = render_content(window, cx);
  // The pane is a view of its own: its output redraws it alone, not the window around it.
  pane.view = cx.handle().id();
  pane.rebuild = [weak = cx.weak_handle()](WindowCore& w) {
    auto self = weak.upgrade();
    if (!self) return Element{};
    return self->update([&](TerminalPaneView& p, Cx& c) { return p.render(w, c); });
  };
  return pane;
}

Element TerminalPaneView::render_content(WindowCore& window, Cx& cx) {
  fit_box(cx);

  const float line_height = pane_line_height(font_size);
  const bool dimmed = in_split && !is_focused_pane;
  Element pane =
      div({.display = Display::Flex,
           .direction = FlexDirection::Column,
           .width = full(),
           .height = full(),
           .padding = sides_xy(kPanePaddingX, kPanePaddingY),
           .overflow_x = Overflow::Hidden,
           .overflow_y = Overflow::Hidden,
           .background = rgb(theme.words[dimmed ? 1 : 0]),
           .text = {.size = font_size, .line_height = line_height, .family = kPaneFontFamily},
           .cursor = Cursor::IBeam});
  pane.track_focus(focus_handle_);
  pane.on_laid_out([weak = cx.weak_handle()](const Rect& box) {
    auto self = weak.upgrade();
    return self && self->update([&](TerminalPaneView& p, Cx& pcx) { return p.place(box, pcx); });
  });
  attach_pane_listeners(pane, cx.weak_handle(), focus_handle_);

  if (!has_output_) {
    pane.child(text(text::escape_for_line(fmt::format("Starting {}…", label_)),
                    {.text = {.color = rgb(theme.words[10]), .size = 12}}));
    return pane;
  }

  // The cursor shows that typing reaches this pane only while the keys go here, not while a
  // filter or a draft of the same window takes them.
  const bool has_keys = is_focused_pane && window.is_focused(focus_handle_);
  PaneScreen screen = read_pane_screen(*term_, theme, has_keys, rows_, &row_cache_);
  auto grid = std::make_shared<CellGrid>();
  grid->cell_width = pane_cell_width(font_size);
  grid->line_height = line_height;
  grid->font_size = font_size;
  grid->family = kPaneFontFamily;
  grid->rows = std::move(screen.rows);
  pane.child(cell_grid(std::move(grid)));
  if (screen.display_offset != 0) {
    Element button = live_button(screen.display_offset, theme);
    attach_live_button_listener(button, cx.weak_handle());
    pane.child(std::move(button));
  }
  return pane;
}

}  // namespace wexl::ui
