// The title bar and its tab strip. Tab ids and hover groups come from the tab's index and its
// focused session, so they stay put while the tab's panes change.

#include "ui/views/title_bar.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/sidebar.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// A linear scan of the snapshot's sessions; it returns nullptr when no session has that id.
const SessionSummary* find_session(const WorkspaceView& view, const SessionId& id) {
  for (const SessionSummary& s : view.link.snapshot.sessions) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// Falls back to the id's own text, so a tab always has a label even for a session the snapshot
// lacks.
std::string session_label(const WorkspaceView& view, const SessionId& id) {
  const SessionSummary* s = find_session(view, id);
  return s ? s->title : id.str();
}

// An agent session shows its CLI's provider icon, which takes no tint. Any other kind, or an id
// not found, shows the terminal icon in `tint`.
Element kind_icon(const WorkspaceView& view, const SessionId& id, const Theme& theme,
                  uint32_t tint) {
  if (const SessionSummary* s = find_session(view, id)) {
    if (const auto* agent = std::get_if<session_kind::Agent>(&s->kind)) {
      return render_provider_icon(ProviderBrand::for_agent(agent->agent_cli), theme, 13.5f);
    }
  }
  return icon_svg("icons/terminal.svg", tint, 13.5f);
}

Element render_tab(const WorkspaceView& view, size_t index, const WorkspaceTab& tab,
                   const Theme& theme, const WeakView& weak) {
  const auto& w = theme.words;
  std::vector<SessionId> leaves;
  tab.root.leaves(leaves);
  // Exactly one tab index matches the strip's active one, and that tab gets the lighter ink, the
  // reveal and no hover.
  const bool active = view.tab_strip.active() == index;
  // Two or more panes count as a split, which adds the split icon and raises the maximum width
  // from 210 to 268.
  const bool split = leaves.size() >= 2;
  const uint32_t ink = active ? w[8] : w[9];
  // For example, index 3 with focused session "s1" gives the ids "tab-3-s1", "tab-label-3-s1" and
  // "tab-x-3-s1", and the group "tab-grp-3-s1".
  const std::string suffix = fmt::format("{}-{}", index, tab.focused.str());
  const std::string group = "tab-grp-" + suffix;

  Element left = div({.display = Display::Flex,
                      .grow = 1,
                      .shrink = 1,
                      .basis = px(0),
                      .min_width = px(0),
                      .gap_x = 6,
                      .align = Align::Center},
                     kind_icon(view, tab.focused, theme, ink));
  if (split) {
    left.child(div({.shrink = 0}, icon_svg("icons/split-right.svg", ink, 12)));
  }
  // The label takes the width left after the icons and is clipped at its edge, never wrapped.
  left.child(label_text(tab_label(view, tab), {.grow = 1,
                                               .shrink = 1,
                                               .basis = px(0),
                                               .min_width = px(0),
                                               .overflow_x = Overflow::Hidden,
                                               .overflow_y = Overflow::Hidden,
                                               .text = {.nowrap = true}})
                 .with_id("tab-label-" + suffix));

  // The close button is drawn at opacity 0, so it takes space but stays invisible until the
  // pointer is anywhere over its tab's group.
  Element close = div({.display = Display::Flex,
                       .shrink = 0,
                       .width = px(20),
                       .height = px(20),
                       .justify = Justify::Center,
                       .align = Align::Center,
                       .radius = 4,
                       .opacity = 0,
                       .text = {.color = rgb(w[10]), .line_height = 12},
                       .cursor = Cursor::PointingHand},
                      icon_svg("icons/x.svg", w[10], 12))
                      .with_id("tab-x-" + suffix)
                      .with_group_hover(group, {.opacity = 1})
                      .with_hover({.background = rgb(w[5]), .text_color = rgb(w[15])});
  // Closes only the tab's focused session, not every pane of the tab.
  close.on_remove_press(
      MouseButton::Left,
      press_runs(weak, true, WindowAction{.op = WindowOp::CloseSession, .session = tab.focused}));

  // The active tab drops one border side and uses background word 0 instead of word 3.
  Element e = div({.display = Display::Flex,
                   .shrink = 0,
                   .height = full(),
                   .min_width = px(124),
                   .max_width = px(split ? 268 : 210),
                   .padding = {0, 8, 0, 12},
                   .gap_x = 8,
                   .justify = Justify::SpaceBetween,
                   .align = Align::Center,
                   .border = {0, 1, active ? 0.0f : 1.0f, 0},
                   .border_color = rgb(w[7]),
                   .background = rgb(active ? w[0] : w[3]),
                   .text = {.color = rgb(ink), .size = 12, .line_height = 14},
                   .cursor = Cursor::PointingHand},
                  std::move(left), std::move(close))
                  .with_id("tab-" + suffix)
                  .with_group(group);
  // The strip scrolls the active tab into view whenever another tab becomes active.
  if (active) {
    e.reveal_in_scroll();
  } else {
    e.with_hover({.background = rgb(w[4])});
  }
  // Selecting a tab means selecting its focused session.
  e.on_mouse_down(
      MouseButton::Left,
      press_runs(weak, false, WindowAction{.op = WindowOp::SelectSession, .session = tab.focused}));
  return e;
}

Element tab_strip(const WorkspaceView& view, const Theme& theme, const WeakView& weak) {
  const auto& w = theme.words;
  Element strip = div({.display = Display::Flex,
                       .height = full(),
                       .min_width = px(0),
                       .align = Align::Center,
                       .overflow_x = Overflow::Scroll})
                      .with_id("tab-strip-scroll");
  // Indices are passed through so that each tab can compare itself with the strip's active index.
  for (size_t i = 0; i < view.tab_strip.tabs().size(); ++i) {
    strip.child(render_tab(view, i, view.tab_strip.tabs()[i], theme, weak));
  }
  // While a launch is pending, a "Starting …" cell follows the last tab, styled like a tab but
  // with no listeners.
  if (view.launch_status) {
    strip.child(div({.display = Display::Flex,
                     .shrink = 0,
                     .height = full(),
                     .padding = sides_xy(12, 0),
                     .align = Align::Center,
                     .border = {0, 1, 1, 0},
                     .border_color = rgb(w[7]),
                     .background = rgb(w[3]),
                     .text = {.color = rgb(w[10]), .size = 12, .line_height = 14}},
                    label_text(fmt::format("Starting {}…", *view.launch_status)))
                    .with_id("tab-strip-launch"));
  }
  // The strip only scrolls sideways; a plain wheel moves it as a sideways one would.
  strip.on_scroll([](const ScrollEvent& e, EventContext& ec) {
    // Only a purely vertical wheel is turned sideways; an event that already moves sideways, or
    // has no vertical part, passes on untouched.
    if (e.delta.y == 0 || e.delta.x != 0) return;
    // Stops the vertical event so that nothing else scrolls from it before the sideways copy is
    // sent.
    ec.stop_propagation();
    ScrollEvent sideways = e;
    // The vertical amount becomes the horizontal one: a delta of (0, -40) becomes (-40, 0).
    sideways.delta = {e.delta.y, 0};
    ec.window().scroll(sideways);
  });
  return strip;
}

Element new_session_box(const Theme& theme, const WeakView& weak) {
  const auto& w = theme.words;
  Element button = div({.display = Display::Flex,
                        .width = px(26),
                        .height = px(26),
                        .justify = Justify::Center,
                        .align = Align::Center,
                        .radius = 6,
                        .background = rgb(w[5]),
                        .cursor = Cursor::PointingHand},
                       icon_svg("icons/plus.svg", w[9], 14.5f))
                       .with_id("tab-bar-new")
                       .with_hover({.background = rgb(w[4])});
  // Builds a handler for each button. Right clicks always force; left clicks force only with
  // control held.
  auto press = [](bool always_forced) {
    return [always_forced](const WorkspaceView& v, const MouseEvent& e) {
      // Anchors 12 px left of the pointer, but never left of x = 8, at a fixed y of 42. A click at
      // x 100 gives 88; a click at x 15 gives 8.
      Point at{std::max(e.position.x - 12, 8.0f), 42};
      return std::optional(new_session_action(v, always_forced || e.modifiers.control, at));
    };
  };
  button.on_mouse_down(MouseButton::Left, press_runs(weak, false, press(false)));
  button.on_mouse_down(MouseButton::Right, press_runs(weak, false, press(true)));
  return div({.display = Display::Flex,
              .shrink = 0,
              .height = full(),
              .padding = sides_xy(6, 0),
              .align = Align::Center,
              .border = {0, 0, 1, 0},
              .border_color = rgb(w[7])},
             std::move(button));
}

// Fills the bar's remaining width and right-aligns its content; when the font is at its default
// size it holds nothing.
Element right_zone(const WorkspaceView& view, const Theme& theme, const WeakView& weak) {
  const auto& w = theme.words;
  Element zone = div({.display = Display::Flex,
                      .grow = 1,
                      .shrink = 1,
                      .basis = px(0),
                      .height = full(),
                      .padding = sides_xy(8, 0),
                      .justify = Justify::End,
                      .align = Align::Center,
                      .border = {0, 0, 1, 0},
                      .border_color = rgb(w[7])});
  // Holds a value only when the terminal font differs from the default, so the reset button
  // appears only after a zoom.
  if (auto percent = zoom_percent(view.appearance.terminal_font_size)) {
    Element zoom = div({.display = Display::Flex,
                        .height = px(22),
                        .padding = sides_xy(8, 0),
                        .justify = Justify::Center,
                        .align = Align::Center,
                        .border = all_sides(1),
                        .border_color = rgb(w[7]),
                        .radius = 4,
                        .background = rgb(w[4]),
                        .text = {.color = rgb(w[9]), .size = 12, .line_height = 12},
                        .cursor = Cursor::PointingHand},
                       text(fmt::format("{}%", *percent)))
                       .with_id("btn-reset-zoom")
                       .with_hover({.background = rgb(w[5])});
    zoom.on_mouse_down(MouseButton::Left,
                       press_runs(weak, false, WindowAction{.op = WindowOp::ResetFontSize}));
    zone.child(std::move(zoom));
  }
  return zone;
}

}  // namespace

std::string tab_label(const WorkspaceView& view, const WorkspaceTab& tab) {
  std::vector<SessionId> leaves;
  tab.root.leaves(leaves);
  switch (leaves.size()) {
    case 0:
      // A tab whose tree yields no leaves is labelled by its focused session.
      return session_label(view, tab.focused);
    case 1:
      return session_label(view, leaves[0]);
    case 2:
      return fmt::format("{} · {}", session_label(view, leaves[0]), session_label(view, leaves[1]));
    default:
      // The count covers the panes beyond the first two: five panes give "A · B +3".
      return fmt::format("{} · {} +{}", session_label(view, leaves[0]),
                         session_label(view, leaves[1]), leaves.size() - 2);
  }
}

std::optional<unsigned> zoom_percent(float font_size) {
  // Treats a size within one float epsilon of the default as the default, so there is no
  // indicator.
  if (std::fabs(font_size - kDefaultTerminalFontSize) <= std::numeric_limits<float>::epsilon()) {
    return std::nullopt;
  }
  // lround rounds half away from zero: a ratio of 1.125 gives 112.5, shown as 113%.
  return static_cast<unsigned>(std::lround(font_size / kDefaultTerminalFontSize * 100.0f));
}

Element render_title_bar(const WorkspaceView& view, const Theme& theme, WorkspaceView::Cx& cx) {
  const auto& w = theme.words;
  WeakView weak = cx.weak_handle();
  Element bar = div({.display = Display::Flex,
                     .width = full(),
                     .height = px(kTitleBarHeight),
                     .align = Align::Center,
                     .background = rgb(w[3])})
                    .with_id("title-bar");
  // While the sidebar is hidden, the brand cluster appears in the bar with the id
  // "btn-reopen-sidebar".
  if (!view.appearance.sidebar_visible) {
    bar.child(
        div({.shrink = 0, .height = full(), .border = {0, 1, 1, 0}, .border_color = rgb(w[7])},
            render_brand_cluster("btn-reopen-sidebar", theme, cx)));
  }
  // The order of these children is the order in the bar, left to right; right_zone grows to take
  // the rest of the width.
  bar.child(tab_strip(view, theme, weak));
  bar.child(new_session_box(theme, weak));
  bar.child(right_zone(view, theme, weak));
  return bar;
}

}  // namespace wexl::ui
