#pragma once
// What deleting a sidebar project asks the daemon to remove: the folder records at its location
// and the sessions in them or at the location, each once, in the order they are sent.

#include <vector>

#include "proto/model_snapshot.h"
#include "ui/app/workspace_records.h"

namespace wexl::ui {

struct ProjectDeletePlan {
  std::vector<SessionId> sessions;  // closed first, in this order
  std::vector<FolderId> folders;    // then removed, in this order
};

// Folders: the record's own, then those on the project's host (a folder without a target is on
// this machine) with the project's directory. Sessions: the record's, then those in one of
// those folders or at the location.
ProjectDeletePlan plan_project_delete(const WorkspaceSnapshot& snapshot,
                                      const PendingProjectDelete& project);

}  // namespace wexl::ui
