// Projects, the window's own files and the folder picker.

#include "ui/app/workspace_view.h"

namespace wexl::ui {

// Not built yet: these do nothing.
void WorkspaceView::note_recent_locations(Cx&) {}
void WorkspaceView::open_folder(HostId, std::string, Cx&) {}
void WorkspaceView::save_recent_folders() {}
void WorkspaceView::save_pinned_projects() {}
void WorkspaceView::save_starred_session() {}
void WorkspaceView::delete_project(WindowCore&, Cx&) {}
void WorkspaceView::open_folder_picker(WindowCore&, Cx&) {}
void WorkspaceView::picker_load_directory(std::string, Cx&) {}
void WorkspaceView::picker_switch_host(HostId, std::string, Cx&) {}
void WorkspaceView::choose_picker_folder(HostId, std::string, WindowCore&, Cx&) {}

}  // namespace wexl::ui
