// Where new sessions go: the active host, the directory remembered per host, the current folder,
// and opening the launcher at a project location.

#include "ui/app/project_key.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

// The directory is stored under the host before the host is moved into active_host, since the map
// key is read from host first.
void WorkspaceView::set_location(HostId host, std::string dir, std::optional<FolderId> folder,
                                 Cx& cx) {
  projects.host_dirs[host] = std::move(dir);
  projects.active_host = std::move(host);
  projects.current_folder = std::move(folder);
  cx.notify();
}

std::string WorkspaceView::current_dir() const { return projects.current_dir(); }

void WorkspaceView::open_launcher_at(HostId host, std::string dir, std::optional<FolderId> folder,
                                     float x, float y, Cx& cx) {
  // While no view draws the launcher, nothing changes: neither the collapsed projects nor the
  // location.
  if (!overlays.can_open(OverlayKind::Launcher)) return;
  projects.collapsed_projects.erase(project_key(host, dir));
  // set_location gets copies here because host, dir and folder are moved into the menu right
  // after.
  set_location(host, dir, folder, cx);
  overlays.open(LauncherMenu{.origin = Point{x, y},
                             .host = std::move(host),
                             .dir = std::move(dir),
                             .folder = std::move(folder)});
  focus_pending = true;
  cx.notify();
}

void WorkspaceView::set_sidebar_filter(std::string text, Cx& cx) {
  sidebar_filter = std::move(text);
  cx.notify();
}

void WorkspaceView::toggle_project_collapsed(const std::string& key, Cx& cx) {
  // erase returns 0 when the key was absent, so the same call expands a collapsed project and
  // collapses an expanded one.
  if (!projects.collapsed_projects.erase(key)) projects.collapsed_projects.insert(key);
  cx.notify();
}

}  // namespace wexl::ui
