// The pane area: the split tree as nested rows and columns whose halves are always drawn even
// (every split is made at half), and one leaf per session with its terminal or a placeholder, its
// header inside a split, and its button cluster. Each terminal sizes its grid by the box the
// layout gives it.

#include "ui/views/pane_tree_view.h"

#include <algorithm>
#include <string>
#include <variant>

#include "ui/views/frame_listeners.h"
#include "ui/views/pane_chrome.h"

namespace wexl::ui {
namespace {

constexpr const char* kExitedText = "Session exited — press ⌘W or × to close";
constexpr const char* kAttachingText = "Attaching…";

// A box that takes an even part of its parent's length and clips what overflows it.
Style even_box() {
  return {.grow = 1,
          .shrink = 1,
          .basis = pct(0),
          .width = full(),
          .height = full(),
          .overflow_x = Overflow::Hidden,
          .overflow_y = Overflow::Hidden};
}

Element render_split(const WorkspaceView& view, const SplitNode::Split& split, const Theme& theme,
                     WindowCore& window, WorkspaceView::Cx& cx) {
  const bool right = split.axis == SplitDirection::right;
  Element first_el = render_pane_tree(view, *split.first, true, theme, window, cx);
  Element second_el = render_pane_tree(view, *split.second, true, theme, window, cx);

  Style divided = even_box();
  if (right) {
    divided.border.right = 1;
  } else {
    divided.border.bottom = 1;
  }
  divided.border_color = rgb(theme.words[7]);
  Style container = even_box();
  container.display = Display::Flex;
  container.direction = right ? FlexDirection::Row : FlexDirection::Column;
  return div(container, div(divided, std::move(first_el)), div(even_box(), std::move(second_el)));
}

const SessionSummary* find_session(const WorkspaceView& view, const SessionId& id) {
  for (const SessionSummary& s : view.link.snapshot.sessions) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

Element placeholder(const char* line, uint32_t background, const Theme& theme) {
  return div({.display = Display::Flex,
              .width = full(),
              .height = full(),
              .justify = Justify::Center,
              .align = Align::Center,
              .background = rgb(background),
              .text = {.color = rgb(theme.words[10]), .size = 12}},
             text(line));
}

// The terminal pane, told first how it is drawn.
Element leaf_content(const WorkspaceView& view, const SessionId& session, bool in_split,
                     bool focused, uint32_t background, const Theme& theme, WindowCore& window) {
  if (auto it = view.panes.find(session); it != view.panes.end()) {
    return it->second.update([&](TerminalPaneView& pane, TerminalPaneView::Cx& pcx) {
      pane.is_focused_pane = focused;
      pane.in_split = in_split;
      return pane.render(window, pcx);
    });
  }
  const SessionSummary* s = find_session(view, session);
  const bool exited_here = s && s->target_id == local_host_id() &&
                           std::holds_alternative<session_lifecycle::Exited>(s->lifecycle);
  return placeholder(exited_here ? kExitedText : kAttachingText, background, theme);
}

// A press on the pane focuses its session; on the focused one it only takes the keys back from
// the sidebar filter or the peer bar's draft.
void attach_focus_by_click(Element& column, WeakEntity<WorkspaceView> weak, SessionId session) {
  column.on_mouse_down(MouseButton::Left, [weak, session](const MouseEvent&, EventContext& ecx) {
    auto view = weak.upgrade();
    if (!view) return;
    WindowCore& window = ecx.window();
    const WorkspaceView& v = view->read();
    WindowAction action{.op = WindowOp::SelectSession, .session = session};
    if (v.tab_strip.focused() == session) {
      if (!window.is_focused(v.sidebar_filter_focus) && !window.is_focused(v.swarm_focus)) return;
      action = WindowAction{.op = WindowOp::RestoreFocus};
    }
    view->update(
        [&](WorkspaceView& w, WorkspaceView::Cx& cx) { run_window_action(w, action, window, cx); });
  });
}

Element render_leaf(const WorkspaceView& view, const SessionId& session, bool in_split,
                    const Theme& theme, WindowCore& window, WorkspaceView::Cx& cx) {
  const bool focused = view.tab_strip.focused() == session;
  const uint32_t background = theme.words[focused || !in_split ? 0 : 1];
  Element content =
      div(even_box(), leaf_content(view, session, in_split, focused, background, theme, window));
  Element cluster = pane_button_cluster(session, in_split, theme, cx.weak_handle());

  Style column_style = even_box();
  column_style.display = Display::Flex;
  column_style.direction = FlexDirection::Column;
  column_style.position = Position::Relative;
  Element column = div(column_style)
                       .with_id("pane-leaf-" + session.str())
                       .with_group("pane-grp-" + session.str());
  if (in_split) {
    PaneTitle title = pane_title(find_session(view, session), session, focused);
    column.child(pane_header(title, std::move(cluster), theme));
    column.child(std::move(content));
  } else {
    column.child(std::move(content));
    column.child(float_cluster(std::move(cluster), theme));
  }
  attach_focus_by_click(column, cx.weak_handle(), session);
  return column;
}

}  // namespace

Element render_pane_tree(const WorkspaceView& view, const SplitNode& tree, bool in_split,
                         const Theme& theme, WindowCore& window, WorkspaceView::Cx& cx) {
  if (const auto* split = std::get_if<SplitNode::Split>(&tree.node)) {
    return render_split(view, *split, theme, window, cx);
  }
  const auto& leaf = std::get<SplitNode::Leaf>(tree.node);
  return render_leaf(view, leaf.session_id, in_split, theme, window, cx);
}

}  // namespace wexl::ui
