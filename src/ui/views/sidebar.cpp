/*
 * Builds the sidebar column and its brand cluster as fresh element trees on each render.
 * render_sidebar stacks, top to bottom, a title-height strip holding the brand cluster, the filter
 * field, the "Projects" row, the scrolling project list and the footer. The list comes from
 * build_project_groups over the view's snapshot, filter and pinned keys, with pinned groups drawn
 * first. Every click listener holds only a weak handle to the WorkspaceView, does nothing once the
 * view is gone, and changes state only inside view->update.
 */
#include "ui/views/sidebar.h"

#include "ui/app/home_dir.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/project_group.h"
#include "ui/views/sidebar_groups.h"
#include "ui/views/sidebar_parts.h"
#include "ui/views/title_bar.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// Shared by the folder-plus button in the "Projects" row and by the empty-list row, so both open
// the same folder picker. The weak handle keeps a listener that outlives its view from touching
// it.
MouseFn open_picker_listener(WeakEntity<WorkspaceView> weak) {
  return [weak](const MouseEvent&, EventContext& ev) {
    if (auto view = weak.upgrade()) {
      view->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
        w.open_folder_picker(ev.window(), cx);
        cx.notify();
      });
    }
  };
}

// SpaceBetween pushes the "Projects" label to the left edge and the add-folder button to the
// right.
Element projects_row(const Theme& theme, WorkspaceView::Cx& cx) {
  return div(
      {.display = Display::Flex,
       .height = px(32),
       .padding = {0, 8, 0, 12},
       .justify = Justify::SpaceBetween,
       .align = Align::Center},
      text("Projects",
           {.text = {.color = word(theme, 9), .size = 13.5f, .line_height = 16, .weight = 500}}),
      div(centred_square(26, 5), icon_svg("icons/folder-plus.svg", theme.words[9], 16))
          .with_id("btn-add-folder")
          .with_hover({.background = word(theme, 4)})
          .on_mouse_down(MouseButton::Left, open_picker_listener(cx.weak_handle())));
}

Element pinned_header(const Theme& theme) {
  return div(
      {.display = Display::Flex,
       .height = px(22),
       .padding = {0, 8, 0, 12},
       .gap_x = 6,
       .align = Align::Center},
      icon_svg("icons/pin.svg", theme.words[9], 12),
      text("Pinned",
           {.text = {.color = word(theme, 9), .size = 12, .line_height = 14, .weight = 600}}));
}

// Groups are rebuilt on every call, so pinning, filtering and snapshot changes show up on the next
// render without any cached state.
Element project_list(const WorkspaceView& view, const Theme& theme, WorkspaceView::Cx& cx) {
  SidebarGroups groups = build_project_groups(view.link.snapshot, view.sidebar_filter,
                                              view.projects.pinned_projects, home_directory());
  // A grow and shrink of 1 on a zero basis, plus vertical scroll, make the list take whatever
  // height the other rows leave and scroll inside it instead of pushing the footer down.
  Element list = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .grow = 1,
                      .shrink = 1,
                      .basis = px(0),
                      .padding = {4, 0, 4, 0},
                      .gap_y = 4,
                      .overflow_y = Overflow::Scroll})
                     .with_id("sidebar-projects-scroll");
  // One counter runs across both sections, so every group gets a distinct position. For example,
  // two pinned and three other groups get 0, 1 and then 2, 3, 4.
  size_t index = 0;
  if (!groups.pinned.empty()) {
    list.child(pinned_header(theme));
    for (ProjectGroup& g : groups.pinned) {
      // `groups` is a local value, so each group can be moved into its rendered element.
      list.child(render_project_group(view, theme, index++, std::move(g), cx));
    }
    // The 1 px divider appears only when both sections have groups, so a sidebar with pinned
    // groups alone has no trailing line.
    if (!groups.others.empty()) {
      list.child(div({.height = px(1), .margin = {4, 12, 4, 12}, .background = word(theme, 7)}));
    }
  }
  for (ProjectGroup& g : groups.others) {
    list.child(render_project_group(view, theme, index++, std::move(g), cx));
  }
  // An index of zero means no group was drawn at all. An empty filter then means there is nothing
  // to show, so the row invites adding a folder; with a filter it reports no match. Either way,
  // clicking the row opens the picker.
  if (index == 0) {
    list.child(div({.display = Display::Flex,
                    .height = px(36),
                    .padding = {0, 12, 0, 12},
                    .justify = Justify::Center,
                    .align = Align::Center,
                    .text = {.color = word(theme, 9), .size = 12, .line_height = 14},
                    .cursor = Cursor::PointingHand},
                   text(view.sidebar_filter.empty() ? "+ Add a local or SSH folder"
                                                    : "No matching projects or chats"))
                   .with_id("btn-empty-add-folder")
                   .with_hover({.background = word(theme, 4)})
                   .on_mouse_down(MouseButton::Left, open_picker_listener(cx.weak_handle())));
  }
  return list;
}

}  // namespace

// Clicking the toggle flips the sidebar through toggle_sidebar; the event and its context are not
// used.
Element render_sidebar_toggle_button(std::string id, const Theme& theme, WorkspaceView::Cx& cx) {
  return div(centred_square(26, 5), icon_svg("icons/panel-left.svg", theme.words[9], 16.5f))
      .with_id(std::move(id))
      .with_hover({.background = word(theme, 4)})
      .on_mouse_down(
          MouseButton::Left, [weak = cx.weak_handle()](const MouseEvent&, EventContext&) {
            if (auto view = weak.upgrade()) {
              view->update([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_sidebar(cx); });
            }
          });
}

// shrink 0 and the fixed title-bar height keep the cluster at full size when its row is narrow.
Element render_brand_cluster(std::string toggle_id, const Theme& theme, WorkspaceView::Cx& cx) {
  return div(
      {.display = Display::Flex,
       .shrink = 0,
       .height = px(kTitleBarHeight),
       .padding = {0, 8, 0, 80},
       .gap_x = 6,
       .align = Align::Center},
      logo_img(theme.dark, 18),
      text("wexl",
           {.text = {.color = word(theme, 8), .size = 12, .line_height = 14, .weight = 600}}),
      render_sidebar_toggle_button(std::move(toggle_id), theme, cx));
}

// Fixed width kSidebarWidth, full height, with a one-pixel border on the right.
Element render_sidebar(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                       WorkspaceView::Cx& cx) {
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .width = px(kSidebarWidth),
              .height = full(),
              .border = {0, 1, 0, 0},
              .border_color = word(theme, 7),
              .background = word(theme, 2)},
             div({.display = Display::Flex,
                  .width = full(),
                  .height = px(kTitleBarHeight),
                  .align = Align::Center,
                  .border = {0, 0, 1, 0},
                  .border_color = word(theme, 7)},
                 render_brand_cluster("btn-collapse-sidebar", theme, cx)),
             render_sidebar_filter(view, theme, window, cx), projects_row(theme, cx),
             project_list(view, theme, cx), render_sidebar_footer(view, theme, cx))
      .with_id("sidebar")
      .on_mouse_down(MouseButton::Left,
                     [weak = cx.weak_handle()](const MouseEvent&, EventContext& ev) {
                       // A left click that bubbles up to the sidebar root lands here. The filter
                       // field and its clear button stop propagation, so clicks inside the field
                       // never reach this listener.
                       auto view = weak.upgrade();
                       if (!view) return;
                       view->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
                         // Only acts while the filter holds focus. Clicks elsewhere in the sidebar
                         // leave focus alone and cause no redraw; otherwise the click hands focus
                         // back through restore_focus.
                         if (!ev.window().is_focused(w.sidebar_filter_focus)) return;
                         w.restore_focus(ev.window());
                         cx.notify();
                       });
                     });
}

}  // namespace wexl::ui
