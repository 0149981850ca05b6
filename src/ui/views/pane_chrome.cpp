/*
 * Builds the chrome a pane draws around its terminal, starting from a PaneTitle that reduces a
 * session summary (or just its id) to what the header shows. pane_button_cluster makes the split
 * and close buttons, and their presses run WindowActions on the workspace view through a weak
 * handle. The finished cluster goes one of two ways: float_cluster lays it over an unsplit pane,
 * or pane_header places it at the right of a split pane's header. The cluster only becomes visible
 * inside the hover group "pane-grp-<session id>", so the pane's own element must carry that group
 * name or the buttons never appear.
 */
#include "ui/views/pane_chrome.h"

#include <utility>

#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// Side of each cluster button in px; the icons inside are 12.5 to 13 px.
constexpr float kButtonSize = 22;

// A fixed 22 px square that never shrinks, with its icon centred and a pointer cursor.
Style button_style() {
  return {.display = Display::Flex,
          .shrink = 0,
          .width = px(kButtonSize),
          .height = px(kButtonSize),
          .justify = Justify::Center,
          .align = Align::Center,
          .radius = 4,
          .cursor = Cursor::PointingHand};
}

// The press never reaches the pane underneath, so a button does not also focus it.
void on_press(Element& button, WeakEntity<WorkspaceView> weak, WindowAction action) {
  // The action is passed by value into the listener, so it is fixed when the frame is built.
  button.on_mouse_down(MouseButton::Left, press_runs(std::move(weak), /*stop=*/true, action));
}

Element split_button(const SessionId& session, SplitDirection direction, const Theme& theme,
                     WeakEntity<WorkspaceView> weak) {
  // Any direction other than right is drawn and named as a split down.
  const bool right = direction == SplitDirection::right;
  Element button =
      div(button_style(),
          icon_svg(right ? "icons/split-right.svg" : "icons/split-down.svg", theme.words[9], 13))
          .with_id((right ? "pane-split-r-" : "pane-split-d-") + session.str())
          .with_hover({.background = rgb(theme.words[4])});
  // A new terminal on the same target, directory and folder.
  on_press(button, std::move(weak),
           WindowAction{.op = WindowOp::SplitSession,
                        .session = session,
                        .direction = direction,
                        .terminal = true});
  return button;
}

// Only added inside a split (see pane_button_cluster). On hover the background becomes word 4 and
// the text colour word 15.
Element close_button(const SessionId& session, const Theme& theme, WeakEntity<WorkspaceView> weak) {
  Element button =
      div(button_style(), icon_svg("icons/x.svg", theme.words[10], 12.5f))
          .with_id("pane-close-" + session.str())
          .with_hover({.background = rgb(theme.words[4]), .text_color = rgb(theme.words[15])});
  button.on_remove_press(MouseButton::Left, press_runs(std::move(weak), /*stop=*/true,
                                                       WindowAction{.op = WindowOp::CloseSession,
                                                                    .session = session}));
  return button;
}

// A 6 px circle: the radius is half the side.
Element dot(uint32_t colour) {
  return div(
      {.shrink = 0, .width = px(6), .height = px(6), .radius = 3, .background = rgb(colour)});
}

// Non-agent sessions use the terminal glyph, in word 8 when focused and word 9 otherwise. Agents
// use their provider's icon, which does not change with focus.
Element header_icon(const PaneTitle& title, const Theme& theme) {
  if (!title.agent) {
    return icon_svg("icons/terminal.svg", theme.words[title.focused ? 8 : 9], 13);
  }
  return render_provider_icon(ProviderBrand::for_agent(*title.agent), theme, 13);
}

}  // namespace

PaneTitle pane_title(const SessionSummary* session, const SessionId& id, bool focused) {
  // For an unknown session the title is the id string, with no agent and attention left at idle.
  if (!session) return {.title = id.str(), .focused = focused};
  PaneTitle t{.title = session->title, .attention = session->attention, .focused = focused};
  // Only agent sessions set `agent`; every other kind keeps the terminal glyph.
  if (const auto* agent = std::get_if<session_kind::Agent>(&session->kind)) {
    t.agent = agent->agent_cli;
  }
  return t;
}

Element pane_button_cluster(const SessionId& session, bool in_split, const Theme& theme,
                            WeakEntity<WorkspaceView> view) {
  // The cluster starts at opacity 0 and turns to 1 only while the pointer is in the group
  // "pane-grp-<id>", which the pane's element must declare.
  Element cluster =
      div({.display = Display::Flex, .gap_x = 2, .align = Align::Center, .opacity = 0})
          .with_group_hover("pane-grp-" + session.str(), {.opacity = 1});
  cluster.child(split_button(session, SplitDirection::right, theme, view));
  cluster.child(split_button(session, SplitDirection::down, theme, view));
  // An unsplit pane gets only the two split buttons, with no close.
  if (in_split) cluster.child(close_button(session, theme, view));
  return cluster;
}

Element float_cluster(Element cluster, const Theme& theme) {
  cluster.style.position = Position::Absolute;
  // Pinned 8 px from the top and 10 px from the right of the nearest positioned ancestor, which
  // should be the pane.
  cluster.style.inset = {.top = px(8), .right = px(10)};
  cluster.style.padding = all_sides(2);
  cluster.style.radius = 5;
  cluster.style.background = rgb(theme.words[3]);
  cluster.style.border = all_sides(1);
  cluster.style.border_color = rgb(theme.words[7]);
  return cluster;
}

Element pane_header(const PaneTitle& title, Element cluster, const Theme& theme) {
  // A focused pane's title uses word 8 and weight 600; other panes use word 9 and weight 400.
  const uint32_t text_word = theme.words[title.focused ? 8 : 9];
  Element row = div({.display = Display::Flex,
                     .shrink = 1,
                     .gap_x = 6,
                     .align = Align::Center,
                     .overflow_x = Overflow::Hidden,
                     .overflow_y = Overflow::Hidden});
  // The leading dot is word 11 for the focused pane and word 7 otherwise.
  row.child(dot(theme.words[title.focused ? 11 : 7]));
  row.child(header_icon(title, theme));
  row.child(label_text(title.title, {.overflow_x = Overflow::Hidden,
                                     .overflow_y = Overflow::Hidden,
                                     .text = {.color = rgb(text_word),
                                              .size = 12,
                                              .line_height = 12,
                                              .weight = title.focused ? 600 : 400,
                                              .nowrap = true}}));
  // needs_input adds a word-14 dot and unread_result a bold check mark in word 13; any other state
  // adds no mark.
  if (title.attention == AttentionState::needs_input) {
    row.child(dot(theme.words[14]));
  } else if (title.attention == AttentionState::unread_result) {
    row.child(text(
        "✓", {.shrink = 0, .text = {.color = rgb(theme.words[13]), .size = 12, .weight = 700}}));
  }

  // 24 px tall, with word 0 as the background when focused and word 3 otherwise, and a 1 px bottom
  // border.
  Element header = div({.display = Display::Flex,
                        .shrink = 0,
                        .height = px(24),
                        .padding = {.right = 8, .left = 8},
                        .justify = Justify::SpaceBetween,
                        .align = Align::Center,
                        .border = {.bottom = 1},
                        .border_color = rgb(theme.words[7]),
                        .background = rgb(theme.words[title.focused ? 0 : 3])});
  // Only unfocused headers get the pointer cursor and the hover shade, because a press on an
  // unfocused pane changes the focus.
  if (!title.focused) {
    header.style.cursor = Cursor::PointingHand;
    header.with_hover({.background = rgb(theme.words[4])});
  }
  header.child(std::move(row));
  header.child(std::move(cluster));
  return header;
}

}  // namespace wexl::ui
