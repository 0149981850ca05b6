#pragma once
// The sidebar's projects and where new sessions go: the active host with the directory kept per
// host and the current folder, the recent folders, the pinned and collapsed projects, and what
// is known of project directories (git repositories, avatar pictures).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "proto/ids.h"
#include "ui/app/workspace_records.h"

namespace wexl::ui {

struct Projects {
  // The directory new sessions use on the active host; "~" when none is kept.
  std::string current_dir() const;
  // Pins or unpins a project key (host id, ":", path).
  void toggle_pinned(const std::string& key);

  HostId active_host = local_host_id();
  std::map<HostId, std::string> host_dirs;
  std::optional<FolderId> current_folder;
  std::vector<RecentFolderEntry> recent_folders;  // newest first, at most 30
  std::set<std::string> pinned_projects;          // project keys: host id, ":", path
  std::set<std::string> collapsed_projects;
  std::set<std::string> git_repo_dirs;
  std::map<std::string, std::string> project_avatars;  // directory → image file
  std::set<std::string> avatar_probed;
};

}  // namespace wexl::ui
