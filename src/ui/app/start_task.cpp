/*
 * Reads what the window shows before the daemon answers, then merges it into the view. The
 * background half takes the database's cold snapshot or a discovery snapshot, and parses the three
 * window files, logging skipped lines by number only. The foreground half folds each part into the
 * view without overwriting what arrived in the meantime, and then releases the saves held until
 * then.
 */
#include "ui/app/start_task.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "daemon/store/db.h"
#include "daemon/store/discovery.h"
#include "ui/app/window_file_formats.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

// How many skipped line numbers one log line names.
constexpr size_t kLoggedLineNumbers = 20;

// One log line per file for the lines its reader skipped, by number: the content may be private
// or not printable.
void log_skipped_lines(const std::filesystem::path& file, const std::vector<size_t>& skipped) {
  if (skipped.empty()) return;
  // Names at most the first twenty entries; e.g. 25 skipped lines log the first 20 numbers
  // followed by " and 5 more".
  std::vector<size_t> shown(skipped.begin(),
                            skipped.begin() + std::min(skipped.size(), kLoggedLineNumbers));
  std::string more = skipped.size() > shown.size()
                         ? fmt::format(" and {} more", skipped.size() - shown.size())
                         : "";
  spdlog::warn("{}: skipped line(s) {}{}: not valid UTF-8 or not of the file's form",
               file.filename().string(), fmt::join(shown, ", "), more);
}

}  // namespace

StartState read_start_state(const StartTaskInputs& inputs) {
  // Called before any read, so a caller can hold the job at this point.
  if (inputs.before_read) inputs.before_read();
  StartState state;
  // A missing database, another schema version or a database without targets: the picture the
  // machine itself gives. Nothing is shown or logged.
  auto cold = DaemonDb::read_cold_snapshot(inputs.paths.db_path);
  if (cold && !cold->targets.empty()) {
    state.snapshot = std::move(*cold);
  } else {
    state.snapshot = discovery::build_discovery_snapshot();
  }
  state.starred_session = parse_starred_session(read_window_file(inputs.starred_session_path));
  std::vector<size_t> skipped;
  state.recent_folders =
      parse_recent_folders(read_window_file(inputs.recent_folders_path), &skipped);
  log_skipped_lines(inputs.recent_folders_path, skipped);
  // Cleared so the pinned file's skipped numbers are not mixed with the recent folders' numbers.
  skipped.clear();
  state.pinned_projects =
      parse_pinned_projects(read_window_file(inputs.pinned_projects_path), &skipped);
  log_skipped_lines(inputs.pinned_projects_path, skipped);
  return state;
}

void merge_start_state(WorkspaceView& view, StartState loaded, Context<WorkspaceView>& cx) {
  // A star chosen while the job ran wins over the file's star.
  if (!view.starred_session && loaded.starred_session) {
    view.starred_session = std::move(loaded.starred_session);
    cx.notify();
  }
  if (!loaded.recent_folders.empty()) {
    for (RecentFolderEntry& entry : loaded.recent_folders) {
      // The view's own entries stay first, and the file's entries fill the remaining room up to
      // kMaxRecentFolders, skipping any already present.
      if (view.projects.recent_folders.size() >= kMaxRecentFolders) break;
      if (std::ranges::find(view.projects.recent_folders, entry) !=
          view.projects.recent_folders.end())
        continue;
      view.projects.recent_folders.push_back(std::move(entry));
    }
    cx.notify();
  }
  if (!loaded.pinned_projects.empty()) {
    view.projects.pinned_projects.merge(loaded.pinned_projects);
    cx.notify();
  }
  // Applied only while the view's snapshot lists no target, so a daemon snapshot that arrived
  // first is kept.
  if (view.link.snapshot.targets.empty()) view.apply_daemon_event(std::move(loaded.snapshot), cx);
  view.release_held_saves(cx);
}

void spawn_start_task(App& app, WeakEntity<WorkspaceView> view, StartTaskInputs inputs) {
  run_in_background_then(
      app, std::move(view), [inputs = std::move(inputs)] { return read_start_state(inputs); },
      [](WorkspaceView& v, Context<WorkspaceView>& cx, StartState loaded) {
        merge_start_state(v, std::move(loaded), cx);
      });
}

}  // namespace wexl::ui
