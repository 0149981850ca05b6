// The project context menu: a 184 px card at the anchor on a backdrop over the whole window.

#include "ui/views/project_menu.h"

#include <algorithm>

#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"

namespace wexl::ui {
namespace {

// The smallest gap kept between the menu card and each window edge.
constexpr float kProjectMenuEdge = 8;

Element menu_item(std::string id, Element icon, std::string label, uint32_t color,
                  const Theme& theme) {
  return div({.display = Display::Flex,
              .height = px(30),
              .padding = sides_xy(10, 0),
              .margin = sides_xy(4, 0),
              .gap_x = 8,
              .align = Align::Center,
              .radius = 5,
              .text = {.color = rgb(color), .size = 12, .line_height = 14},
              .cursor = Cursor::PointingHand},
             std::move(icon), text(std::move(label)))
      .with_id(std::move(id))
      .with_hover({.background = rgb(theme.words[5])});
}

}  // namespace

// Keeps the card inside the window by clamping each coordinate to [8, window extent − menu extent
// − 8]. std::max keeps the upper bound at least 8, as std::clamp requires, so in a window too
// small for the card plus margins it sits at 8. Example: an anchor x of −20 becomes 8.
Point project_menu_origin(Point anchor, Size size) {
  float max_x = std::max(size.width - kProjectMenuWidth - kProjectMenuEdge, kProjectMenuEdge);
  float max_y = std::max(size.height - kProjectMenuHeight - kProjectMenuEdge, kProjectMenuEdge);
  return {std::clamp(anchor.x, kProjectMenuEdge, max_x),
          std::clamp(anchor.y, kProjectMenuEdge, max_y)};
}

Element render_project_menu(const WorkspaceView& view, const Theme& theme, Size window_size,
                            WorkspaceView::Cx& cx) {
  // Expects a ProjectMenu to be open in the overlays whenever this is called.
  const ProjectMenu& menu = *view.overlays.get<ProjectMenu>();
  const auto& w = theme.words;
  WeakView weak = cx.weak_handle();
  Point at = project_menu_origin({menu.anchor_x, menu.anchor_y}, window_size);
  // The pin key is the host's string, a colon and the path; the same key is looked up in
  // pinned_projects and sent with the toggle.
  std::string key = menu.host.str() + ":" + menu.path;
  bool pinned = view.projects.pinned_projects.contains(key);

  Element pin =
      menu_item("proj-menu-toggle-pin", icon_svg("icons/pin.svg", pinned ? w[11] : w[9], 13.5f),
                pinned ? "Unpin project" : "Pin project", w[8], theme);
  pin.on_mouse_down(
      MouseButton::Left,
      press_runs(weak, true, WindowAction{.op = WindowOp::TogglePinnedProject, .key = key}));
  Element separator =
      div({.width = full(), .height = px(1), .margin = sides_xy(0, 4), .background = rgb(w[7])});
  // The delete item only sends AskDeleteProject, an action that carries no key of its own.
  Element remove = menu_item("proj-menu-delete", icon_svg("icons/trash.svg", w[15], 13.5f),
                             "Delete project…", w[15], theme);
  remove.on_mouse_down(MouseButton::Left,
                       press_runs(weak, true, WindowAction{.op = WindowOp::AskDeleteProject}));

  Element card = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .width = px(kProjectMenuWidth),
                      .padding = sides_xy(0, 4),
                      .position = Position::Absolute,
                      .inset = {px(at.y), auto_len(), auto_len(), px(at.x)},
                      .border = all_sides(1),
                      .border_color = rgb(w[7]),
                      .radius = 8,
                      .background = rgb(w[3])},
                     std::move(pin), std::move(separator), std::move(remove))
                     .with_id("project-context-menu-card");
  // The card takes its own left and right presses, apart from the backdrop's handlers that close
  // the menu.
  card.on_mouse_down(MouseButton::Left, press_stops());
  card.on_mouse_down(MouseButton::Right, press_stops());

  // The backdrop fills the window with zero insets, so a left or right press anywhere off the card
  // closes the menu.
  Element backdrop =
      div({.position = Position::Absolute, .inset = {px(0), px(0), px(0), px(0)}}, std::move(card))
          .with_id("project-context-menu-backdrop");
  const WindowAction close{.op = WindowOp::CloseProjectMenu};
  backdrop.on_mouse_down(MouseButton::Left, press_runs(weak, false, close));
  backdrop.on_mouse_down(MouseButton::Right, press_runs(weak, false, close));
  return backdrop;
}

}  // namespace wexl::ui
