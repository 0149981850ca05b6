// The folder picker's recent folders: a "Recent" header and one row per folder the filter
// keeps, each with its avatar or icon, name, path, host badge and "Saved" mark, and a × that
// shows while the pointer is over the row.

#include <fmt/format.h>

#include "ui/app/picker_paths.h"
#include "ui/app/picker_rows.h"
#include "ui/app/text_match.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/picker_sections.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// A remote entry always gets the folder icon. A local one gets its project avatar if the view has
// one for the path, otherwise the repository icon if the path is a known git directory, otherwise
// the folder icon.
Element recent_icon(const WorkspaceView& view, const RecentFolderEntry& e, const Theme& theme) {
  if (e.host != local_host_id()) return icon_svg("icons/folder.svg", theme.words[9], 14);
  auto avatar = view.projects.project_avatars.find(e.path);
  if (avatar != view.projects.project_avatars.end()) {
    return div({.shrink = 0,
                .width = px(16),
                .height = px(16),
                .padding = all_sides(1),
                .overflow_x = Overflow::Hidden,
                .overflow_y = Overflow::Hidden,
                .radius = 4,
                .background = rgb(0xffffff)},
               image_file(avatar->second, {.width = full(), .height = full()}));
  }
  if (view.projects.git_repo_dirs.contains(e.path)) {
    return icon_svg("icons/repo.svg", theme.words[11], 14);
  }
  return icon_svg("icons/folder.svg", theme.words[9], 14);
}

Element host_badge(const WorkspaceView& view, const RecentFolderEntry& e, const Theme& theme) {
  const std::vector<TargetSummary>& targets = view.link.snapshot.targets;
  // A host with no matching target falls back to the Local brand icon, while the label still comes
  // from picker_host_label over the same target list.
  auto target = std::ranges::find(targets, e.host, &TargetSummary::id);
  ProviderBrand brand = target == targets.end() ? ProviderBrand(ProviderBrand::Local)
                                                : ProviderBrand::for_target(*target);
  return div({.display = Display::Flex,
              .shrink = 0,
              .height = px(18),
              .padding = sides_xy(6, 0),
              .gap_x = 4,
              .align = Align::Center,
              .radius = 4,
              .background = word(theme, 5),
              .text = {.color = word(theme, 9), .size = 10.5f, .nowrap = true}},
             render_provider_icon(brand, theme, 10.5f),
             label_text(palette::picker_host_label(targets, e.host)));
}

// `i` goes into every element id and into the hover group, so each row's × answers only to
// hovering its own row.
Element recent_row(const WorkspaceView& view, const RecentFolderEntry& e, size_t i,
                   bool highlighted, const std::optional<std::string>& home, const Theme& theme,
                   const WeakView& weak) {
  Element left = picker_row_lead();
  left.child(recent_icon(view, e, theme));
  // The name keeps its width (shrink 0) while the path beside it may shrink to zero width and is
  // clipped, so a long path gives way first.
  left.child(label_text(palette::path_display_name(e.path), {.shrink = 0,
                                                             .text = {.color = word(theme, 8),
                                                                      .size = 12,
                                                                      .line_height = 14,
                                                                      .weight = 500,
                                                                      .nowrap = true}}));
  left.child(label_text(palette::shown_recent_path(e, home), {.min_width = px(0),
                                                              .overflow_x = Overflow::Hidden,
                                                              .text = {.color = word(theme, 10),
                                                                       .size = 10.5f,
                                                                       .line_height = 14,
                                                                       .family = "Menlo",
                                                                       .nowrap = true}}));
  if (e.host != local_host_id()) left.child(host_badge(view, e, theme));

  // Hovering anywhere in row i raises the × in group recent-row-grp-i to full opacity.
  const std::string group = fmt::format("recent-row-grp-{}", i);
  Element right = div({.display = Display::Flex, .shrink = 0, .gap_x = 4, .align = Align::Center});
  if (palette::recent_is_saved(view.link.snapshot.folders, e)) {
    right.child(text("Saved", {.text = {.color = word(theme, 10), .size = 10.5f}}));
  }
  Style remove_box = centred_square(20, 4);
  // The × starts invisible. The row's group hover reveals it, and its own hover also gives it a
  // background.
  remove_box.opacity = 0;
  right.child(
      div(std::move(remove_box), icon_svg("icons/x.svg", theme.words[10], 11.5f))
          .with_id(fmt::format("recent-rm-{}", i))
          .with_group_hover(group, {.opacity = 1})
          .with_hover({.background = word(theme, 5), .opacity = 1})
          .on_remove_press(
              MouseButton::Left,
              press_updates(weak, true, [e](WorkspaceView& v, WindowCore&, WorkspaceView::Cx& cx) {
                // The handler captures a copy of the entry, so the press still names the same host
                // and path after the rows are rebuilt.
                v.forget_recent_folder(e, cx);
              })));

  // A left press anywhere on the row chooses that folder with the entry's host and path.
  return picker_folder_row(theme, highlighted, fmt::format("recent-entry-{}", i), group,
                           std::move(left), std::move(right))
      .on_mouse_down(
          MouseButton::Left,
          press_updates(weak, true,
                        [e](WorkspaceView& v, WindowCore& window, WorkspaceView::Cx& cx) {
                          v.choose_picker_folder(e.host, e.path, window, cx);
                        }));
}

Element recent_section(const WorkspaceView& view, const std::vector<const RecentFolderEntry*>& rows,
                       const Theme& theme, const WeakView& weak, bool host_list) {
  Element section =
      div({.display = Display::Flex, .direction = FlexDirection::Column, .gap_y = 2},
          text("Recent",
               {.shrink = 0,
                .padding = sides_xy(8, 2),
                .text = {.color = word(theme, 10), .size = 11, .line_height = 14, .weight = 600}}));
  // Read once per section and shared by every row to shorten its displayed path.
  const std::optional<std::string> home = palette::home_env();
  for (size_t i = 0; i < rows.size(); ++i) {
    // Row i is highlighted when the picker's selected index equals i; while the host list is
    // shown, no recent row is highlighted.
    bool highlighted = !host_list && i == view.folder_picker.selected;
    section.child(recent_row(view, *rows[i], i, highlighted, home, theme, weak));
  }
  return section;
}

}  // namespace

Element render_picker_folder_list(const WorkspaceView& view, const Theme& theme,
                                  const WeakView& weak, bool host_list, const WindowCore& window) {
  // Read before the rows are built; both the browser's visible window and the on_laid_out check
  // below are measured against this value.
  const float scroll_y = window.scroll_offset(kFolderListId).y;
  Element list = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .grow = 1,
                      .shrink = 1,
                      .basis = px(0),
                      .min_height = px(0),
                      .padding = sides_xy(10, 8),
                      .gap_y = 8,
                      .overflow_y = Overflow::Scroll})
                     .with_id(kFolderListId)
                     // Another folder, or the same path on another host, opens at the top.
                     .with_scroll_subject(fmt::format("{}:{}", view.folder_picker.host.str(),
                                                      view.folder_picker.path))
                     // The rows were built around `scroll_y`: when revealing the highlighted row
                     // moved the list, they are built again around where it is now.
                     .on_laid_out([&window, scroll_y](const Rect&) {
                       return window.scroll_offset(kFolderListId).y != scroll_y;
                     });
  // When no entry survives the filter, the Recent section is left out and contributes nothing to
  // `above`.
  std::vector<const RecentFolderEntry*> recent =
      palette::filtered_recent_folders(palette::picker_inputs(view));
  if (!recent.empty()) list.child(recent_section(view, recent, theme, weak, host_list));
  if (!host_list) {
    // Above the first directory row: the list's padding, the recent section with its gap, and
    // the path bar with its gap.
    float above = 8 + (recent.empty() ? 0 : 18 + 32 * float(recent.size()) + 8) + 32;
    // With three recent folders, above = 8 + (18 + 32 × 3 + 8) + 32 = 162, so at scroll_y 100 the
    // browser gets rows_from = −62, meaning its first row still lies 62 px below the visible top.
    // With none, above is 40.
    list.child(render_picker_browser(view, theme, weak, window, recent.size(), scroll_y - above));
  }
  return list;
}

}  // namespace wexl::ui
