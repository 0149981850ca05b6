// The folder picker's directory browser: a path bar (up, breadcrumbs, open the browsed folder),
// then exactly one of the loading line, the listing's error (with "Start Target" for a target
// that has a start command), the subfolder rows, or the line saying there are none; after the
// last two, a line counting the entries a cut listing left out.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ui/app/picker_paths.h"
#include "ui/app/picker_rows.h"
#include "ui/app/text_match.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/picker_sections.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// A press that lists `path` in the picker.
MouseFn browse_to(const WeakView& weak, std::string path) {
  return press_updates(
      weak, true, [path = std::move(path)](WorkspaceView& v, WindowCore&, WorkspaceView::Cx& cx) {
        v.picker_load_directory(path, cx);
      });
}

// A press that opens `path` on `host` as the project.
MouseFn open_on(const WeakView& weak, HostId host, std::string path) {
  return press_updates(weak, true,
                       [host = std::move(host), path = std::move(path)](
                           WorkspaceView& v, WindowCore& window, WorkspaceView::Cx& cx) {
                         v.choose_picker_folder(host, path, window, cx);
                       });
}

// A press on a directory row, or with no row on the browser around the rows; there a single
// press goes on to the card.
MouseFn directory_press(const WeakView& weak, std::optional<DirEntryInfo> row) {
  return [weak, row = std::move(row)](const MouseEvent& m, EventContext& ec) {
    if (!row && m.click_count < 2) return;
    ec.stop_propagation();
    auto strong = weak.upgrade();
    if (!strong) return;
    strong->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
      v.press_picker_directory(row, m.click_count, ec.window(), cx);
    });
  };
}

// Whether the breadcrumbs of the frame laid out last start left of their box.
bool crumbs_cut(const WindowCore& window) {
  std::optional<Rect> box = window.bounds_of(kCrumbsId), first = window.bounds_of("crumb-0");
  return box && first && first->x < box->x - 0.5f;
}

// The breadcrumbs scroll sideways on their own: a long path keeps its end (the browsed folder)
// in view and gives way at its start, which a "…" before them then marks. Whether they were cut
// is known from the frame before; when the new layout says otherwise the frame is built once
// more, and the end is revealed anew in the box the "…" leaves them.
Element crumb_row(const FolderPickerState& picker, const Theme& theme, const WeakView& weak,
                  const WindowCore& window) {
  const bool cut = crumbs_cut(window);
  Element row = div({.display = Display::Flex,
                     .min_width = px(0),
                     .gap_x = 2,
                     .align = Align::Center,
                     .overflow_x = Overflow::Hidden,
                     .overflow_y = Overflow::Hidden});
  Style up = centred_square(22, 4);
  up.text = {.color = word(theme, 9), .size = 12};
  row.child(
      div(std::move(up), text("↑"))
          .with_id("btn-dir-up")
          .with_hover({.background = word(theme, 5)})
          .on_mouse_down(MouseButton::Left, browse_to(weak, palette::parent_path(picker.path))));
  if (cut) {
    row.child(text("…", {.shrink = 0, .text = {.color = word(theme, 10), .size = 12}})
                  .with_id("crumbs-cut"));
  }
  Element crumbs =
      div({.display = Display::Flex,
           .min_width = px(0),
           .gap_x = 2,
           .align = Align::Center,
           .overflow_x = Overflow::Scroll,
           .overflow_y = Overflow::Hidden})
          .with_id(kCrumbsId)
          .on_laid_out([&window, cut](const Rect&) { return crumbs_cut(window) != cut; });
  std::vector<palette::Breadcrumb> trail =
      palette::breadcrumbs(picker.host, picker.path, palette::home_env());
  for (size_t i = 0; i < trail.size(); ++i) {
    if (i > 0) {
      crumbs.child(text("/", {.shrink = 0, .text = {.color = word(theme, 10), .size = 11}}));
    }
    const bool last = i + 1 == trail.size();
    crumbs.child(div({.display = Display::Flex,
                      .shrink = 0,
                      .height = px(20),
                      .padding = sides_xy(4, 0),
                      .align = Align::Center,
                      .radius = 4,
                      .text = {.color = word(theme, last ? 8 : 9),
                               .size = 12,
                               .line_height = 12,
                               .weight = last ? 600 : 400,
                               .nowrap = true},
                      .cursor = Cursor::PointingHand},
                     label_text(trail[i].label))
                     .with_id(fmt::format("crumb-{}", i))
                     .with_hover({.background = word(theme, 5), .text_color = word(theme, 8)})
                     .on_mouse_down(MouseButton::Left, browse_to(weak, trail[i].path)));
  }
  // The end of the trail, revealed anew for every path browsed and when the "…" comes or goes.
  crumbs.child(div({.shrink = 0, .width = px(0), .height = px(20)})
                   .with_id(fmt::format("crumbs-end:{}:{}", cut ? "cut" : "whole", picker.path))
                   .reveal_in_scroll());
  row.child(std::move(crumbs));
  return row;
}

// Opens the browsed folder; its name gives way, ending in "…" at the button's edge, so that
// "Open" and both quotes always show.
Element path_bar(const FolderPickerState& picker, const Theme& theme, const WeakView& weak,
                 const WindowCore& window) {
  Element open =
      div({.display = Display::Flex,
           .shrink = 0,
           .height = px(22),
           .max_width = px(240),
           .padding = sides_xy(10, 0),
           .justify = Justify::Center,
           .align = Align::Center,
           .overflow_x = Overflow::Hidden,
           .overflow_y = Overflow::Hidden,
           .border = all_sides(1),
           .border_color = word(theme, 11),
           .radius = 5,
           .background = word(theme, 12),
           .text = {.color = word(theme, 11),
                    .size = 12,
                    .line_height = 12,
                    .weight = 500,
                    .nowrap = true},
           .cursor = Cursor::PointingHand},
          text("Open \"", {.shrink = 0}),
          label_text(palette::path_display_name(picker.path), {.min_width = px(0), .max_lines = 1}),
          text("\"", {.shrink = 0}))
          .with_id("btn-dir-pin")
          .with_hover({.background = word(theme, 6)})
          .on_mouse_down(MouseButton::Left, open_on(weak, picker.host, picker.path));
  return div({.display = Display::Flex,
              .shrink = 0,
              .height = px(30),
              .padding = sides_xy(8, 0),
              .gap_x = 8,
              .justify = Justify::SpaceBetween,
              .align = Align::Center,
              .radius = 6,
              .background = word(theme, 4)},
             crumb_row(picker, theme, weak, window), std::move(open));
}

Element centred_line(std::string line, const Theme& theme) {
  return div({.display = Display::Flex,
              .shrink = 0,
              .padding = sides_xy(0, 20),
              .justify = Justify::Center,
              .text = {.color = word(theme, 10), .size = 12}},
             text(std::move(line)));
}

// A listing too long for one answer carries its first entries and counts the rest; the line
// under the rows says so, so that a cut directory never looks complete.
Element unlisted_line(uint64_t unlisted, const Theme& theme) {
  return centred_line(unlisted == 1 ? std::string("1 more entry not listed")
                                    : fmt::format("{} more entries not listed", unlisted),
                      theme)
      .with_id("dir-unlisted");
}

// A command target with a start command can be started from the picker.
bool startable(const std::vector<TargetSummary>& targets, const HostId& host) {
  auto t = std::ranges::find(targets, host, &TargetSummary::id);
  if (t == targets.end()) return false;
  auto* command = std::get_if<target_kind::Command>(&t->target);
  return command && command->provision_cmd;
}

Element error_box(const WorkspaceView& view, const std::string& error, const Theme& theme,
                  const WeakView& weak) {
  Element box = div({.display = Display::Flex,
                     .shrink = 0,
                     .padding = sides_xy(10, 8),
                     .gap_x = 8,
                     .justify = Justify::SpaceBetween,
                     .align = Align::Center},
                    status_text(error, {.grow = 1,
                                        .basis = px(0),
                                        .min_width = px(0),
                                        .text = {.color = word(theme, 15), .size = 12}})
                        .with_id("picker-error"));
  if (startable(view.link.snapshot.targets, view.folder_picker.host)) {
    box.child(
        div({.display = Display::Flex,
             .shrink = 0,
             .height = px(24),
             .padding = sides_xy(10, 0),
             .justify = Justify::Center,
             .align = Align::Center,
             .border = all_sides(1),
             .border_color = word(theme, 11),
             .radius = 5,
             .background = word(theme, 12),
             .text = {.color = word(theme, 11), .size = 12, .line_height = 12, .nowrap = true},
             .cursor = Cursor::PointingHand},
            text("Start Target"))
            .with_id("btn-picker-start-target")
            .with_hover({.background = word(theme, 6)})
            .on_mouse_down(
                MouseButton::Left,
                press_updates(weak, true,
                              [](WorkspaceView& v, WindowCore& window, WorkspaceView::Cx& cx) {
                                window.focus(v.folder_picker.filter_focus);
                                v.picker_start_target(cx);
                              })));
  }
  return box;
}

// A directory row and the gap after it.
constexpr float kRowStride = 32;
// Rows built beyond the card's height of them on each side, for a wheel's turn.
constexpr float kRowsSlack = 8;

// The rows [first, end) that may be seen when the list is scrolled `from` past the first row's
// top: a card's height of them, and some slack.
std::pair<size_t, size_t> rows_in_view(float from, size_t n) {
  float first = std::floor(from / kRowStride) - kRowsSlack;
  float end = std::ceil((from + 510) / kRowStride) + kRowsSlack;
  auto clamp = [n](float v) { return size_t(std::clamp(v, 0.0f, float(n))); };
  return {clamp(first), std::max(clamp(first), clamp(end))};
}

// Stands for `count` rows that are not built, gaps between them included.
Element row_spacer(size_t count) {
  return div({.shrink = 0, .height = px(kRowStride * float(count) - 2)});
}

Element dir_row(const DirEntryInfo& e, size_t i, bool highlighted, const HostId& host,
                const Theme& theme, const WeakView& weak) {
  Element left = picker_row_lead();
  left.child(e.is_git_repo ? icon_svg("icons/repo.svg", theme.words[11], 14)
                           : icon_svg("icons/folder.svg", theme.words[9], 14));
  left.child(label_text(
      e.name, {.min_width = px(0),
               .overflow_x = Overflow::Hidden,
               .text = {.color = word(theme, 8), .size = 12, .line_height = 14, .nowrap = true}}));
  if (e.is_git_repo) {
    left.child(div({.display = Display::Flex,
                    .shrink = 0,
                    .height = px(16),
                    .padding = sides_xy(6, 0),
                    .align = Align::Center,
                    .radius = 4,
                    .background = word(theme, 12),
                    .text = {.color = word(theme, 11), .size = 10}},
                   text("git")));
  }
  const std::string group = fmt::format("dir-row-grp-{}", i);
  Element open =
      div({.display = Display::Flex,
           .height = px(20),
           .padding = sides_xy(8, 0),
           .justify = Justify::Center,
           .align = Align::Center,
           .border = all_sides(1),
           .border_color = word(theme, 7),
           .radius = 4,
           .background = word(theme, 0),
           .opacity = highlighted ? 1.0f : 0.0f,
           .text = {.color = word(theme, 8), .size = 11, .line_height = 12},
           .cursor = Cursor::PointingHand},
          text("Open"))
          .with_id(fmt::format("dir-open-{}", i))
          .with_group_hover(group, {.opacity = 1})
          .with_hover({.background = word(theme, 12), .text_color = word(theme, 11), .opacity = 1})
          .on_mouse_down(MouseButton::Left, open_on(weak, host, e.path));
  Element right = div({.display = Display::Flex, .shrink = 0, .gap_x = 4, .align = Align::Center},
                      std::move(open), icon_svg("icons/chevron-right.svg", theme.words[10], 12.5f));

  return picker_folder_row(theme, highlighted, fmt::format("dir-entry-{}", i), group,
                           std::move(left), std::move(right))
      .on_mouse_down(MouseButton::Left, directory_press(weak, e));
}

}  // namespace

Element picker_row_lead() {
  return div({.display = Display::Flex,
              .min_width = px(0),
              .gap_x = 8,
              .align = Align::Center,
              .overflow_x = Overflow::Hidden,
              .overflow_y = Overflow::Hidden});
}

Element picker_folder_row(const Theme& theme, bool highlighted, const std::string& id,
                          const std::string& group, Element left, Element right) {
  Element row = div({.display = Display::Flex,
                     .shrink = 0,
                     .height = px(30),
                     .padding = sides_xy(10, 0),
                     .gap_x = 8,
                     .justify = Justify::SpaceBetween,
                     .align = Align::Center,
                     .radius = 6,
                     .background = word(theme, highlighted ? 6 : 3),
                     .cursor = Cursor::PointingHand},
                    std::move(left), std::move(right))
                    .with_id(id)
                    .with_group(group)
                    .with_hover({.background = word(theme, 5)});
  if (highlighted) row.reveal_in_scroll();
  return row;
}

Element render_picker_browser(const WorkspaceView& view, const Theme& theme, const WeakView& weak,
                              const WindowCore& window, size_t recent_rows, float rows_from) {
  const FolderPickerState& picker = view.folder_picker;
  // It grows to the list's end, so the second press of a double click lands on it.
  Element browser = div({.display = Display::Flex,
                         .direction = FlexDirection::Column,
                         .grow = 1,
                         .shrink = 0,
                         .gap_y = 2},
                        path_bar(picker, theme, weak, window))
                        .on_mouse_down(MouseButton::Left, directory_press(weak, std::nullopt));
  if (picker.loading) {
    browser.child(centred_line("Loading folders…", theme));
    return browser;
  }
  if (picker.error) {
    browser.child(error_box(view, *picker.error, theme, weak));
    return browser;
  }
  std::vector<const DirEntryInfo*> rows =
      palette::filtered_dir_entries(palette::picker_inputs(view));
  if (rows.empty()) {
    browser.child(centred_line("No subfolders — click Open above or press Enter.", theme));
    if (picker.unlisted > 0) browser.child(unlisted_line(picker.unlisted, theme));
    return browser;
  }
  const size_t n = rows.size();
  const std::optional<size_t> highlighted =
      picker.selected >= recent_rows && picker.selected - recent_rows < n
          ? std::optional<size_t>(picker.selected - recent_rows)
          : std::nullopt;
  const auto [first, end] = rows_in_view(rows_from, n);
  size_t next = 0;  // the first row not yet built or stood for
  auto build = [&](size_t i) {
    if (i > next) browser.child(row_spacer(i - next));
    browser.child(dir_row(*rows[i], i, i == highlighted, picker.host, theme, weak));
    next = i + 1;
  };
  if (highlighted && *highlighted < first) build(*highlighted);
  for (size_t i = first; i < end; ++i) build(i);
  if (highlighted && *highlighted >= end) build(*highlighted);
  if (n > next) browser.child(row_spacer(n - next));
  if (picker.unlisted > 0) browser.child(unlisted_line(picker.unlisted, theme));
  return browser;
}

}  // namespace wexl::ui
