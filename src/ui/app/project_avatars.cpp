// Project avatars: which local project directories are git work trees and which picture marks
// each, found by a probe in the background for every directory not probed before.

#include "ui/app/avatar_probe.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

// Takes what a probe found; true when the view learnt something.
bool apply_avatar_probe(Projects& projects, std::vector<AvatarProbeEntry> entries) {
  bool changed = false;
  for (AvatarProbeEntry& entry : entries) {
    if (entry.avatar) {
      auto& avatar = projects.project_avatars[entry.dir];
      changed = changed || avatar != *entry.avatar;
      avatar = std::move(*entry.avatar);
    }
    changed = projects.git_repo_dirs.insert(std::move(entry.dir)).second || changed;
  }
  return changed;
}

}  // namespace

// The folders on this machine, then the sessions on it: each directory is probed once while the
// view lives, also when its probe found nothing.
void WorkspaceView::refresh_project_avatars(Cx& cx) {
  std::vector<std::string> batch;
  auto take = [&](const std::string& dir) {
    // An empty directory would make git look at the window's own working directory.
    if (!dir.empty() && projects.avatar_probed.insert(dir).second) batch.push_back(dir);
  };
  const HostId local = local_host_id();
  for (const FolderSummary& folder : link.snapshot.folders) {
    if (folder.cwd && (!folder.target_id || *folder.target_id == local)) take(*folder.cwd);
  }
  for (const SessionSummary& session : link.snapshot.sessions) {
    if (session.target_id == local) take(session.cwd);
  }
  if (batch.empty()) return;
  run_in_background_then(
      cx.app(), cx.weak_handle(),
      [batch = std::move(batch), dir = avatars_dir, source = avatar_source] {
        return probe_project_avatars(batch, dir, source);
      },
      [](WorkspaceView& v, Cx& cx, std::vector<AvatarProbeEntry> entries) {
        if (apply_avatar_probe(v.projects, std::move(entries))) cx.notify();
      });
}

}  // namespace wexl::ui
