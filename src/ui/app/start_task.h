#pragma once
// The start task: spawned once by the root view's construction to read, off the UI thread, what
// the window shows before the daemon answers (the cold snapshot and the window's own files), and
// to fold it into the view through a weak handle without overwriting anything newer.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "daemon/store/paths.h"
#include "proto/model_snapshot.h"
#include "ui/app/workspace_records.h"
#include "ui/kit/entity.h"

namespace wexl::ui {

class WorkspaceView;

struct StartTaskInputs {
  WexlPaths paths;
  std::filesystem::path starred_session_path;
  std::filesystem::path recent_folders_path;
  std::filesystem::path pinned_projects_path;
  // Runs first in the background job, when set (tests hold the read behind it).
  std::function<void()> before_read;
};

// What the background job read.
struct StartState {
  WorkspaceSnapshot snapshot;
  std::vector<RecentFolderEntry> recent_folders;  // file order, at most 30
  std::optional<StarredSessionChoice> starred_session;
  std::set<std::string> pinned_projects;
};

// The background job: the database's cold snapshot, or the discovery snapshot when that fails
// or lists no target; then the three files.
StartState read_start_state(const StartTaskInputs& inputs);

// The foreground part: a star only when none is set, the file's recent folders after the ones
// opened meanwhile, the pins as a union, the snapshot only while the daemon's has not arrived;
// then the saves held until now are written.
void merge_start_state(WorkspaceView& view, StartState loaded, Context<WorkspaceView>& cx);

void spawn_start_task(App& app, WeakEntity<WorkspaceView> view, StartTaskInputs inputs);

}  // namespace wexl::ui
