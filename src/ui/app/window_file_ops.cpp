// Saving the window's own files: the text is built on the UI thread from the view's state and
// handed to the file's serial writer, which replaces the file in the background.

#include "ui/app/window_file_formats.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::save_recent_folders() {
  if (!window_files.loaded) {
    window_files.recent_folders_held = true;
    return;
  }
  window_files.recent_folders.save(*window_files.background,
                                   format_recent_folders(projects.recent_folders));
}

void WorkspaceView::save_pinned_projects() {
  if (!window_files.loaded) {
    window_files.pinned_projects_held = true;
    return;
  }
  window_files.pinned_projects.save(*window_files.background,
                                    format_pinned_projects(projects.pinned_projects));
}

void WorkspaceView::save_starred_session() {
  if (!window_files.loaded) {
    window_files.starred_session_held = true;
    return;
  }
  window_files.starred_session.save(*window_files.background,
                                    format_starred_session(starred_session));
}

void WorkspaceView::release_held_saves(Cx& cx) {
  window_files.loaded = true;
  if (std::exchange(window_files.locations_held, false)) note_recent_locations(cx);
  if (std::exchange(window_files.recent_folders_held, false)) save_recent_folders();
  if (std::exchange(window_files.pinned_projects_held, false)) save_pinned_projects();
  if (std::exchange(window_files.starred_session_held, false)) save_starred_session();
}

}  // namespace wexl::ui
