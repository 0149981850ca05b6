#pragma once
// The start task: spawned once by the root view's construction to read, off the UI thread, what
// the window shows before the daemon answers (the cold snapshot and the window's own files), and
// to fold it into the view through a weak handle.

#include <filesystem>

#include "daemon/store/paths.h"
#include "ui/kit/entity.h"

namespace wexl::ui {

class WorkspaceView;

struct StartTaskInputs {
  WexlPaths paths;
  std::filesystem::path starred_session_path;
  std::filesystem::path recent_folders_path;
  std::filesystem::path pinned_projects_path;
};

void spawn_start_task(App& app, WeakEntity<WorkspaceView> view, StartTaskInputs inputs);

}  // namespace wexl::ui
