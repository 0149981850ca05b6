#pragma once
// One project group of the sidebar as plain data, and how its sessions are ordered: parents
// before their children, and the sessions of one split tab gathered into a single block.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/ids.h"
#include "proto/model_session.h"
#include "ui/app/project_key.h"
#include "ui/pane/split_tree.h"

namespace wexl::ui {

// One block of the sidebar's project list, rebuilt every frame. The sessions are borrowed from
// the view's session list and keep its order.
struct ProjectGroup {
  std::string name;
  std::string host_label;
  std::string path;
  std::vector<const SessionSummary*> sessions;
  std::optional<std::string> subtitle;
  HostId host_id;
  std::optional<FolderId> folder_id;
};

using SessionChildren = std::map<std::optional<SessionId>, std::vector<const SessionSummary*>>;
using TreeEntry = std::pair<const SessionSummary*, size_t>;  // a session and its depth

// Depth-first pre-order from `parent`'s children: each session, then its own subtree. Sessions
// on a parent cycle are never reached from the top level, so they are never visited.
void flatten_folder_tree(const std::optional<SessionId>& parent, size_t depth,
                         const SessionChildren& children, std::vector<TreeEntry>& out);

// One entry of a group's list: a plain row, or a block of the sessions of the group that share
// the tab `tab` (which then holds at least two of them, all drawn at depth 0 in leaf order).
struct ProjectListEntry {
  std::vector<TreeEntry> rows;
  std::optional<size_t> tab;
};

// The group's list in drawing order, from its sessions and the window's tabs.
std::vector<ProjectListEntry> project_list_entries(const ProjectGroup& group,
                                                   const std::vector<WorkspaceTab>& tabs);

}  // namespace wexl::ui
