/*
 * Builds the sidebar row of one session as an element tree: a title box that grows and clips, and
 * a right-hand cluster with an optional attention mark and a close button. The close button is
 * transparent until the row's group hover, keyed by "ses-row-<id>", raises its opacity to 1. The
 * row's mouse-down and the close button's press each hold only a weak handle to the WorkspaceView,
 * so a press after the view is gone does nothing. Each stops the event first, so the row and the
 * pane under it do not both act.
 */
#include "ui/views/session_row.h"

#include <algorithm>
#include <variant>

#include "ui/assets/brand_icons.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// A mark is drawn only for needs_input (a 6 px dot in word 14) and unread_result (a check in word
// 13), each in the same 16 px box. Idle and running give nullopt, so the right cluster then holds
// only the close button.
std::optional<Element> attention_mark(AttentionState attention, const Theme& theme) {
  Style box = {.display = Display::Flex,
               .shrink = 0,
               .width = px(16),
               .height = px(16),
               .justify = Justify::Center,
               .align = Align::Center};
  switch (attention) {
    case AttentionState::needs_input:
      return div(
          box, div({.width = px(6), .height = px(6), .radius = 3, .background = word(theme, 14)}));
    case AttentionState::unread_result:
      return div(
          box,
          text("✓",
               {.text = {.color = word(theme, 13), .size = 12, .line_height = 12, .weight = 700}}));
    case AttentionState::idle:
    case AttentionState::running:
      break;
  }
  return std::nullopt;
}

// Selecting gives focus back to the window through restore_focus after the selection changes, and
// notify makes the view redraw with the new selection.
MouseFn select_listener(WeakEntity<WorkspaceView> weak, SessionId session) {
  return [weak, session](const MouseEvent&, EventContext& ev) {
    ev.stop_propagation();
    auto view = weak.upgrade();
    if (!view) return;
    view->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.select_session(session, cx);
      w.restore_focus(ev.window());
      cx.notify();
    });
  };
}

}  // namespace

// Notifies after closing so that the sidebar is drawn again without the row.
MouseFn close_session_listener(WeakEntity<WorkspaceView> weak, SessionId session) {
  return [weak, session](const MouseEvent&, EventContext& ev) {
    ev.stop_propagation();
    auto view = weak.upgrade();
    if (!view) return;
    view->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.close_session(session, cx);
      cx.notify();
    });
  };
}

Element render_session_row(const std::optional<SessionId>& focused, const Theme& theme,
                           const SessionSummary& session, size_t depth, WorkspaceView::Cx& cx) {
  const std::string& id = session.id.str();
  std::string group = "ses-row-" + id;
  // An empty `focused` compares unequal to any id, so no row is selected when nothing has focus.
  bool selected = focused == session.id;
  bool exited = std::holds_alternative<session_lifecycle::Exited>(session.lifecycle);

  // The title is escaped for one line before " (exited)" is appended, so the suffix is never
  // escaped.
  std::string title = text::escape_for_line(session.title) + (exited ? " (exited)" : "");
  // Exited takes precedence over selection: a selected exited row still uses word 10 for its
  // title.
  Rgba title_color = exited ? word(theme, 10) : word(theme, selected ? 8 : 9);
  // A basis of 0 with grow and shrink lets the title take only the width the right cluster leaves,
  // clipping a long title instead of pushing the cluster out of the row.
  Element title_box =
      div({.grow = 1,
           .shrink = 1,
           .basis = px(0),
           .overflow_x = Overflow::Hidden,
           .overflow_y = Overflow::Hidden,
           .text = {.color = title_color, .size = 12, .line_height = 14, .nowrap = true}},
          text(std::move(title)));

  Element close =
      div(centred_square(20, 4), icon_svg("icons/x.svg", theme.words[10], 12))
          .with_id("row-x-" + id)
          .with_hover({.background = word(theme, 5)})
          .with_group_hover(group, {.opacity = 1.0f})
          .on_remove_press(MouseButton::Left, close_session_listener(cx.weak_handle(), session.id));
  // Opacity is set to 0 after the group hover is attached. The button stays in the cluster, but it
  // cannot be seen until the pointer is over the row.
  close.style.opacity = 0;

  Element right = div({.display = Display::Flex, .shrink = 0, .gap_x = 2, .align = Align::Center});
  if (auto mark = attention_mark(session.attention, theme)) right.child(std::move(*mark));
  right.child(std::move(close));

  // The indent is 8 px plus 14 px per level, with the depth capped at 4. Depth 0 gives 8 px, depth
  // 2 gives 36 px, and depth 4 or more gives 64 px.
  float indent = 8.0f + 14.0f * static_cast<float>(std::min<size_t>(depth, 4));
  // The selected row uses background word 6 and any other row uses word 2. Hover switches the
  // background to word 4.
  return div({.display = Display::Flex,
              .height = px(28),
              .padding = {0, 6, 0, indent},
              .gap_x = 4,
              .justify = Justify::SpaceBetween,
              .align = Align::Center,
              .radius = 5,
              .background = word(theme, selected ? 6 : 2),
              .cursor = Cursor::PointingHand},
             std::move(title_box), std::move(right))
      .with_id("row-" + id)
      .with_group(std::move(group))
      .with_hover({.background = word(theme, 4)})
      .on_mouse_down(MouseButton::Left, select_listener(cx.weak_handle(), session.id));
}

}  // namespace wexl::ui
