// The window's frame, rebuilt from the root view on every frame: the effective theme, a pending
// focus move, then the sidebar, the main column (title bar, peer bar, panes and inspector) and
// the overlays, each later one painted over the ones before.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>

#include "ui/app/workspace_view.h"
#include "ui/theme/theme_choice.h"
#include "ui/views/delete_project_dialog.h"
#include "ui/views/folder_picker.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/inspector.h"
#include "ui/views/launcher_menu.h"
#include "ui/views/pane_tree_view.h"
#include "ui/views/project_menu.h"
#include "ui/views/settings_modal.h"
#include "ui/views/sidebar.h"
#include "ui/views/swarm_bar.h"
#include "ui/views/title_bar.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

inline constexpr const char* kEmptyHint = "⌘T New session  ·  ⇧⌘T Terminal  ·  ⌘O Open folder";

const SessionSummary* focused_summary(const WorkspaceView& view) {
  if (!view.tab_strip.focused()) return nullptr;
  for (const SessionSummary& s : view.link.snapshot.sessions) {
    if (s.id == *view.tab_strip.focused()) return &s;
  }
  return nullptr;
}

Element pane_area(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                  WorkspaceView::Cx& cx) {
  const auto& w = theme.words;
  Element area = div({.grow = 1, .shrink = 1, .basis = px(0), .width = full(), .height = full()})
                     .with_id("pane-area");
  if (const WorkspaceTab* tab = view.tab_strip.active_tab()) {
    const SplitNode& tree = tab->root;
    return area.child(render_pane_tree(view, tree, tree.leaf_count() >= 2, theme, window, cx));
  }
  Style centred{.display = Display::Flex,
                .width = full(),
                .height = full(),
                .justify = Justify::Center,
                .align = Align::Center,
                .background = rgb(w[0])};
  if (view.launch_status) {
    centred.text = {.color = rgb(w[9]), .size = 12};
    return area.child(div(centred, label_text(fmt::format("Starting {}…", *view.launch_status)))
                          .with_id("pane-area-launch"));
  }
  centred.direction = FlexDirection::Column;
  centred.text = {.color = rgb(w[10]), .size = 12, .line_height = 16};
  return area.child(div(centred, text(kEmptyHint)).with_id("empty-hint"));
}

Element main_column(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                    WorkspaceView::Cx& cx) {
  Element row = div({.display = Display::Flex,
                     .grow = 1,
                     .shrink = 1,
                     .basis = px(0),
                     .width = full(),
                     .height = full(),
                     .overflow_x = Overflow::Hidden,
                     .overflow_y = Overflow::Hidden},
                    pane_area(view, theme, window, cx));
  if (view.appearance.inspector_visible) {
    if (const SessionSummary* s = focused_summary(view)) {
      row.child(render_inspector(view, theme, *s, cx));
    }
  }
  Element column = div({.display = Display::Flex,
                        .direction = FlexDirection::Column,
                        .grow = 1,
                        .shrink = 1,
                        .basis = px(0),
                        .width = full(),
                        .height = full(),
                        .overflow_x = Overflow::Hidden,
                        .overflow_y = Overflow::Hidden},
                       render_title_bar(view, theme, cx))
                       .with_id("main-column");
  if (view.overlays.peer_bar().open) column.child(render_swarm_bar(view, theme, window, cx));
  column.child(std::move(row));
  return column;
}

}  // namespace

Element WorkspaceView::render(WindowCore& window, Cx& cx) {
  apply_theme(theme::effective_theme(appearance.theme_mode, window.appearance()), cx);
  if (focus_pending) {
    focus_pending = false;
    window.when_built([weak = cx.weak_handle()](WindowCore& w) {
      if (auto view = weak.upgrade()) view->read().move_pending_focus(w);
    });
  }
  if (!hosts_frame_traced_ && !link.snapshot.targets.empty()) {
    hosts_frame_traced_ = true;
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    spdlog::debug("first frame with hosts at monotonic {} ns",
                  std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  }
  // A copy: the builders below may change the view, and the frame keeps one set of colours.
  const Theme frame_theme = appearance.theme;
  const auto& w = frame_theme.words;
  WeakView weak = cx.weak_handle();

  Element root = div({.display = Display::Flex,
                      .width = full(),
                      .height = full(),
                      .position = Position::Relative,
                      .background = rgb(w[0]),
                      .text = {.color = rgb(w[8])}})
                     .with_id("workspace")
                     .track_focus(focus_handle);
  root.capture_key_down(key_runs(weak, decode_overlay_escape));
  root.on_key_down(key_runs(weak, decode_window_key));

  if (appearance.sidebar_visible) root.child(render_sidebar(*this, frame_theme, window, cx));
  root.child(main_column(*this, frame_theme, window, cx));
  if (overlays.is_open(OverlayKind::Launcher)) {
    Size size = window.content_size();
    root.child(render_launcher_menu(*this, frame_theme, size.width, size.height, cx));
  }
  if (overlays.is_open(OverlayKind::ProjectMenu)) {
    root.child(render_project_menu(*this, frame_theme, window.content_size(), cx));
  }
  if (overlays.is_open(OverlayKind::FolderPicker)) {
    root.child(render_folder_picker(*this, frame_theme, window, cx));
  }
  if (overlays.is_open(OverlayKind::Settings)) {
    root.child(settings::render_settings_modal(*this, frame_theme, window, cx));
  }
  if (overlays.is_open(OverlayKind::DeleteConfirm)) {
    root.child(render_delete_project_modal(*this, frame_theme, cx));
  }
  return root;
}

}  // namespace wexl::ui
