// Where new sessions go, launching them, the launcher, closing and detaching.

#include "ui/app/workspace_view.h"

namespace wexl::ui {

// Not built yet: these do nothing.
void WorkspaceView::set_location(HostId, std::string, std::optional<FolderId>, Cx&) {}
std::string WorkspaceView::current_dir() const {
  auto it = host_dirs.find(active_host);
  return it == host_dirs.end() ? "~" : it->second;
}
void WorkspaceView::open_launcher_at(HostId, std::string, std::optional<FolderId>, float, float,
                                     Cx&) {}
void WorkspaceView::toggle_project_collapsed(const std::string&, Cx&) {}
void WorkspaceView::new_session(HostId, std::string, std::optional<FolderId>, bool, WindowCore&,
                                Point, Cx&) {}
void WorkspaceView::new_terminal_here(Cx&) {}
void WorkspaceView::launch_session(HostId, std::string, std::optional<FolderId>,
                                   std::optional<std::string>, Cx&) {}
void WorkspaceView::new_terminal_at(HostId, std::string, std::optional<FolderId>, Cx&) {}
void WorkspaceView::split_session(std::optional<SessionId>, SplitDirection, bool, Cx&) {}
void WorkspaceView::split_focused_session(SplitDirection, bool, Cx&) {}
void WorkspaceView::send_launch_request(Request, std::string, std::optional<SessionId>, Cx&) {}
void WorkspaceView::close_launcher(WindowCore&, Cx&) {}
void WorkspaceView::close_session(const SessionId&, Cx&) {}
void WorkspaceView::detach_session(const SessionId&, WindowCore&, Cx&) {}

}  // namespace wexl::ui
