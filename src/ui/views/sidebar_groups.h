#pragma once
// The sidebar's project groups, made anew each frame from the folders and the sessions: one
// group per folder, then one per (target, directory) of the sessions no folder took, narrowed
// by the filter, with subtitles for repeated names, pinned groups first.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "proto/model_snapshot.h"
#include "ui/views/project_list.h"

namespace wexl::ui {

struct SidebarGroups {
  std::vector<ProjectGroup> pinned;
  std::vector<ProjectGroup> others;
};

// The groups borrow the snapshot's sessions. `home` is the directory of a local folder that
// names none.
SidebarGroups build_project_groups(const WorkspaceSnapshot& snapshot, std::string_view filter,
                                   const std::set<std::string>& pinned_keys,
                                   const std::string& home);

// The first session of the list whose "{title} {cwd}" the filter accepts; what Enter in the
// filter selects.
const SessionSummary* first_filter_match(const std::vector<SessionSummary>& sessions,
                                         std::string_view filter);

}  // namespace wexl::ui
