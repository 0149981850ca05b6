/*
 * Renders one sidebar project: a header with the project's icon, name, optional subtitle and, for
 * remote hosts, the host with its provider icon, then, unless collapsed, its sessions and a "New
 * session" row. The session list comes from project_list_entries, and each entry becomes either a
 * split-tab block or a single session row. The header's menu and collapse buttons stay hidden
 * until the pointer is over the header. Every handler holds only a weak handle and changes the
 * view inside an update. Highlights come from matching the open ProjectMenu or LauncherMenu
 * overlay by host and path.
 */
#include "ui/views/project_group.h"

#include <fmt/format.h>

#include "proto/text.h"
#include "ui/assets/brand_icons.h"
#include "ui/assets/provider_brand.h"
#include "ui/views/session_row.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

using WeakView = WeakEntity<WorkspaceView>;

// Runs `f` inside an update of the view when it still exists, then asks for a redraw.
template <typename F>
void with_view(const WeakView& weak, F&& f) {
  // If the view has already been dropped, the upgrade fails and the press does nothing; otherwise
  // `f` runs inside one update and notify follows, so the change gets redrawn.
  if (auto view = weak.upgrade()) {
    view->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      f(w, cx);
      cx.notify();
    });
  }
}

// The project's menu as a press opens it; the handler fills in the anchor.
ProjectMenu menu_for(const ProjectGroup& group) {
  // The session ids are copied in the group's order. anchor_x and anchor_y are left unset here
  // because each press handler fills them from the pointer position.
  ProjectMenu menu{
      .host = group.host_id, .path = group.path, .name = group.name, .folder_id = group.folder_id};
  for (const SessionSummary* s : group.sessions) menu.session_ids.push_back(s->id);
  return menu;
}

Element project_icon(const WorkspaceView& view, const Theme& theme, const ProjectGroup& group,
                     bool local) {
  // Avatars and the repository icon are looked up only for local projects; a remote project always
  // gets the plain folder icon.
  if (local) {
    if (auto it = view.projects.project_avatars.find(group.path);
        it != view.projects.project_avatars.end()) {
      return div({.display = Display::Flex,
                  .shrink = 0,
                  .width = px(16),
                  .height = px(16),
                  .padding = all_sides(1),
                  .justify = Justify::Center,
                  .align = Align::Center,
                  .overflow_x = Overflow::Hidden,
                  .overflow_y = Overflow::Hidden,
                  .radius = 4,
                  .background = rgb(0xFFFFFF)},
                 image_file(it->second, {.width = full(), .height = full()}));
    }
    if (view.projects.git_repo_dirs.contains(group.path)) {
      return icon_svg("icons/repo.svg", theme.words[9], 15.5f);
    }
  }
  return icon_svg("icons/folder.svg", theme.words[9], 15.5f);
}

Element one_line(std::string_view value, Rgba color, float size, float line_height,
                 int weight = 400) {
  // Shrinks and clips instead of wrapping, so long names, subtitles and host labels stay on one
  // line inside the header.
  return div({.shrink = 1,
              .overflow_x = Overflow::Hidden,
              .overflow_y = Overflow::Hidden,
              .text = {.color = color,
                       .size = size,
                       .line_height = line_height,
                       .weight = weight,
                       .nowrap = true}},
             label_text(value));
}

// The button sits at opacity 0 unless `shown`; the group hover brings it to full opacity whenever
// the pointer is over the header that carries `hover_group`.
Element header_button(const Theme& theme, std::string id, const std::string& hover_group,
                      bool shown, Element icon) {
  Element button = div(centred_square(22, 5), std::move(icon))
                       .with_id(std::move(id))
                       .with_hover({.background = word(theme, 5)})
                       .with_group_hover(hover_group, {.opacity = 1.0f});
  button.style.opacity = shown ? 1.0f : 0.0f;
  return button;
}

Element render_header(const WorkspaceView& view, const Theme& theme, size_t index,
                      const ProjectGroup& group, const std::string& key, bool collapsed,
                      bool menu_here, WorkspaceView::Cx& cx) {
  // The element ids and the hover group carry `index`, so groups at different places in the
  // sidebar never share them.
  bool local = group.host_id == local_host_id();
  std::string hover_group = fmt::format("proj-grp-{}", index);
  WeakView weak = cx.weak_handle();

  Element left = div({.display = Display::Flex,
                      .shrink = 1,
                      .gap_x = 8,
                      .align = Align::Center,
                      .overflow_x = Overflow::Hidden,
                      .overflow_y = Overflow::Hidden},
                     project_icon(view, theme, group, local),
                     one_line(group.name, word(theme, 8), 13, 16, 600));
  if (group.subtitle) left.child(one_line(*group.subtitle, word(theme, 10), 12, 14));
  // The brand stays Custom when the group's host has no matching target in the snapshot.
  if (!local) {
    ProviderBrand brand = ProviderBrand::Custom;
    for (const TargetSummary& t : view.link.snapshot.targets) {
      if (t.id == group.host_id) {
        brand = ProviderBrand::for_target(t);
        break;
      }
    }
    left.child(div({.display = Display::Flex, .gap_x = 4, .align = Align::Center},
                   render_provider_icon(brand, theme, 11.5f),
                   one_line(group.host_label, word(theme, 10), 12, 14)));
  }

  Element menu_button =
      header_button(theme, fmt::format("proj-menu-{}", index), hover_group, menu_here,
                    icon_svg("icons/ellipsis.svg", theme.words[menu_here ? 8 : 10], 14))
          .on_mouse_down(MouseButton::Left, [weak, menu = menu_for(group), menu_here](
                                                const MouseEvent& e, EventContext& ev) {
            // Stopping the press keeps it from reaching the header row, whose own left-press
            // handler would otherwise also move the location and toggle collapse.
            ev.stop_propagation();
            auto view = weak.upgrade();
            if (!view) return;
            view->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
              // A press while this project's menu is open closes it; otherwise a fresh copy of the
              // group's menu opens 10 px below the pointer.
              if (menu_here) return w.close_project_menu(cx);
              ProjectMenu opened = menu;
              opened.anchor_x = e.position.x;
              opened.anchor_y = e.position.y + 10;
              w.open_project_menu(std::move(opened), cx);
            });
          });
  // While its menu is open, the button stays visible and tinted even after the pointer leaves the
  // header.
  if (menu_here) menu_button.style.background = word(theme, 5);

  // The chevron points right and stays visible while the group is collapsed; when expanded, it
  // only appears on hover.
  Element collapse_button =
      header_button(theme, fmt::format("proj-collapse-{}", index), hover_group, collapsed,
                    icon_svg(collapsed ? "icons/chevron-right.svg" : "icons/chevron-down.svg",
                             theme.words[9], 15.5f))
          .on_mouse_down(MouseButton::Left, [weak, key](const MouseEvent&, EventContext& ev) {
            ev.stop_propagation();
            with_view(weak, [&](WorkspaceView& w, WorkspaceView::Cx& cx) {
              w.toggle_project_collapsed(key, cx);
            });
          });

  Element header =
      div({.display = Display::Flex,
           .height = px(30),
           .padding = {0, 4, 0, 8},
           .margin = {0, 4, 0, 4},
           .gap_x = 4,
           .justify = Justify::SpaceBetween,
           .align = Align::Center,
           .radius = 5,
           .cursor = Cursor::PointingHand},
          std::move(left),
          div({.display = Display::Flex, .shrink = 0, .gap_x = 2, .align = Align::Center},
              std::move(menu_button), std::move(collapse_button)))
          .with_id(fmt::format("proj-hdr-{}", index))
          .with_group(hover_group)
          .with_hover({.background = word(theme, 4)})
          .on_mouse_down(MouseButton::Left,
                         [weak, host = group.host_id, path = group.path, folder = group.folder_id,
                          key](const MouseEvent&, EventContext&) {
                           // A plain left press on the header first sets the project's location,
                           // then flips its collapsed state.
                           with_view(weak, [&](WorkspaceView& w, WorkspaceView::Cx& cx) {
                             w.set_location(host, path, folder, cx);
                             w.toggle_project_collapsed(key, cx);
                           });
                         })
          .on_mouse_down(MouseButton::Right,
                         [weak, menu = menu_for(group)](const MouseEvent& e, EventContext& ev) {
                           // A right press opens the menu 4 px below the pointer, even when this
                           // project's menu is already open.
                           ev.stop_propagation();
                           with_view(weak, [&](WorkspaceView& w, WorkspaceView::Cx& cx) {
                             ProjectMenu opened = menu;
                             opened.anchor_x = e.position.x;
                             opened.anchor_y = e.position.y + 4;
                             w.open_project_menu(std::move(opened), cx);
                           });
                         });
  // While the menu is open, the header keeps the same background its hover gives it.
  if (menu_here) header.style.background = word(theme, 4);
  return header;
}

Element split_tab_block(const WorkspaceView& view, const Theme& theme,
                        const ProjectListEntry& entry, WorkspaceView::Cx& cx) {
  // The block's left border and split icon take the accent word when its tab is the strip's active
  // tab.
  bool active = view.tab_strip.active() == entry.tab;
  Element block = div({.display = Display::Flex,
                       .direction = FlexDirection::Column,
                       .padding = {0, 0, 0, 6},
                       .margin = {2, 0, 2, 0},
                       .gap_y = 2,
                       .border = {0, 0, 0, 2},
                       .border_color = word(theme, active ? 11 : 7)});
  block.child(div(
      {.display = Display::Flex,
       .height = px(18),
       .padding = {0, 0, 0, 6},
       .gap_x = 4,
       .align = Align::Center},
      icon_svg("icons/split-right.svg", theme.words[active ? 11 : 10], 11.5f),
      text("Split Tab",
           {.text = {.color = word(theme, active ? 9 : 10), .size = 10.5f, .line_height = 12}})));
  // Each row of a split block is drawn at depth 0; the tree depth carried in the entry is not used
  // here.
  for (const auto& [session, depth] : entry.rows) {
    block.child(render_session_row(view.tab_strip.focused(), theme, *session, 0, cx));
  }
  return block;
}

Element new_session_row(const WorkspaceView& view, const Theme& theme, size_t index,
                        const ProjectGroup& group, WorkspaceView::Cx& cx) {
  const LauncherMenu* launcher = view.overlays.get<LauncherMenu>();
  // Highlighted while the launcher menu is open for this exact host and directory; a highlighted
  // row also gets no hover style.
  bool highlighted = launcher && launcher->host == group.host_id && launcher->dir == group.path;
  // Both mouse buttons share this handler, and new_session_press decides from the event whether
  // the launcher is forced open.
  auto press = [weak = cx.weak_handle(), host = group.host_id, path = group.path,
                folder = group.folder_id](const MouseEvent& e, EventContext& ev) {
    ev.stop_propagation();
    NewSessionPress p = new_session_press(e);
    with_view(weak, [&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.new_session(host, path, folder, p.force_menu, ev.window(), p.at, cx);
    });
  };
  Element row =
      div({.display = Display::Flex,
           .height = px(26),
           .padding = {0, 8, 0, 8},
           .gap_x = 6,
           .align = Align::Center,
           .radius = 5,
           .background = word(theme, highlighted ? 6 : 2),
           .text = {.color = word(theme, highlighted ? 8 : 10), .size = 12, .line_height = 14},
           .cursor = Cursor::PointingHand},
          icon_svg("icons/plus.svg", theme.words[highlighted ? 8 : 10], 12.5f), text("New session"))
          .with_id(fmt::format("proj-new-ses-{}", index))
          .on_mouse_down(MouseButton::Left, press)
          .on_mouse_down(MouseButton::Right, press);
  if (!highlighted) row.with_hover({.background = word(theme, 4), .text_color = word(theme, 8)});
  return row;
}

}  // namespace

NewSessionPress new_session_press(const MouseEvent& event) {
  // Example: a right press at y 400 gives force_menu true and an opening point of (270, 394); a
  // left press without control gives force_menu false at the same point.
  bool force = event.button == MouseButton::Right || event.modifiers.control;
  return {force, {270, event.position.y - 6}};
}

Element render_project_group(const WorkspaceView& view, const Theme& theme, size_t index,
                             ProjectGroup group, WorkspaceView::Cx& cx) {
  // The collapsed set is keyed by project_key of host and path. The menu counts as here only when
  // both its host and its path match the group.
  std::string key = project_key(group.host_id, group.path);
  bool collapsed = view.projects.collapsed_projects.contains(key);
  const ProjectMenu* menu = view.overlays.get<ProjectMenu>();
  bool menu_here = menu && menu->host == group.host_id && menu->path == group.path;

  Element column = div({.display = Display::Flex, .direction = FlexDirection::Column},
                       render_header(view, theme, index, group, key, collapsed, menu_here, cx));
  // A collapsed group renders as its header alone.
  if (collapsed) return column;

  Element list = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .padding = {0, 0, 0, 8},
                      .margin = {0, 8, 0, 18},
                      .gap_y = 2,
                      .border = {0, 0, 0, 1},
                      .border_color = word(theme, 7)});
  for (const ProjectListEntry& entry : project_list_entries(group, view.tab_strip.tabs())) {
    if (entry.tab) {
      list.child(split_tab_block(view, theme, entry, cx));
    } else {
      // An entry without a tab holds exactly one row, drawn at its tree depth.
      const auto& [session, depth] = entry.rows.front();
      list.child(render_session_row(view.tab_strip.focused(), theme, *session, depth, cx));
    }
  }
  // The New session row is left off whenever the sidebar filter holds anything besides whitespace.
  if (text::trim(view.sidebar_filter).empty()) {
    list.child(new_session_row(view, theme, index, group, cx));
  }
  column.child(std::move(list));
  return column;
}

}  // namespace wexl::ui
