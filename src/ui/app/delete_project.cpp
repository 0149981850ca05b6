// Deleting a project from the sidebar: the window forgets its marks at once, then one background
// job closes its sessions and removes its folder records through the daemon, one request after
// the other. Files on disk are never touched.

#include <algorithm>

#include "ui/app/project_delete_plan.h"
#include "ui/app/request_task.h"
#include "ui/app/window_file_formats.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

struct DeleteOutcome {
  std::vector<SessionId> closed;
  std::vector<FolderId> removed;
  std::optional<std::string> first_failure;
};

template <typename T>
void push_unique(std::vector<T>& list, const T& item) {
  if (std::ranges::find(list, item) == list.end()) list.push_back(item);
}

// Success and `not_found` count as done; otherwise the first failure's text is kept.
bool counts_as_done(const CallResult& result, DeleteOutcome& outcome) {
  if (result || result.error().code == ErrorCode::not_found) return true;
  if (!outcome.first_failure) outcome.first_failure = error_text(result.error());
  return false;
}

}  // namespace

ProjectDeletePlan plan_project_delete(const WorkspaceSnapshot& snapshot,
                                      const PendingProjectDelete& project) {
  ProjectDeletePlan plan;
  if (project.folder_id) plan.folders.push_back(*project.folder_id);
  for (const FolderSummary& f : snapshot.folders) {
    if (f.target_id.value_or(local_host_id()) == project.host && f.cwd == project.path) {
      push_unique(plan.folders, f.id);
    }
  }
  for (const SessionId& s : project.session_ids) push_unique(plan.sessions, s);
  for (const SessionSummary& s : snapshot.sessions) {
    bool in_folder =
        s.folder_id && std::ranges::find(plan.folders, *s.folder_id) != plan.folders.end();
    if (in_folder || (s.target_id == project.host && s.cwd == project.path)) {
      push_unique(plan.sessions, s.id);
    }
  }
  return plan;
}

void WorkspaceView::delete_project(WindowCore& window, Cx& cx) {
  // Consumed before anything is sent, so a second Enter finds nothing.
  std::optional<PendingProjectDelete> pending = overlays.take<PendingProjectDelete>();
  if (!pending) return;

  std::string key = project_key(pending->host, pending->path);
  projects.collapsed_projects.erase(key);
  if (projects.pinned_projects.erase(key) > 0) save_pinned_projects();

  ProjectDeletePlan plan = plan_project_delete(link.snapshot, *pending);
  restore_focus(window);
  cx.notify();

  spawn_request_job(
      cx.app(), cx.weak_handle(), link.client,
      [plan = std::move(plan)](const UiRpcClient& client) {
        DeleteOutcome outcome;
        for (const SessionId& s : plan.sessions) {
          if (counts_as_done(client.call(request::SessionClose{s}, fresh_request_key()), outcome)) {
            outcome.closed.push_back(s);
          }
        }
        for (const FolderId& f : plan.folders) {
          if (counts_as_done(client.call(request::FolderRemove{f.str()}, fresh_request_key()),
                             outcome)) {
            outcome.removed.push_back(f);
          }
        }
        return outcome;
      },
      [](WorkspaceView& v, Cx& cx, DeleteOutcome outcome) {
        for (const SessionId& s : outcome.closed) v.forget_session(s, cx);
        for (const FolderId& f : outcome.removed) {
          std::erase_if(v.link.snapshot.folders, [&](const FolderSummary& x) { return x.id == f; });
          if (v.projects.current_folder == f) v.projects.current_folder.reset();
        }
        v.status_message = std::move(outcome.first_failure);
        cx.notify();
      });
}

}  // namespace wexl::ui
