/*
 * Orders a project group's sessions for the sidebar. Sessions are first linked into a parent tree
 * and walked depth-first. Any session that shares a split tab with another session of the group
 * then pulls all of them, in leaf order, into one block.
 */
#include "ui/views/project_list.h"

#include <fmt/format.h>

#include <set>

namespace wexl::ui {

void flatten_folder_tree(const std::optional<SessionId>& parent, size_t depth,
                         const SessionChildren& children, std::vector<TreeEntry>& out) {
  auto it = children.find(parent);
  if (it == children.end()) return;
  for (const SessionSummary* session : it->second) {
    out.emplace_back(session, depth);
    flatten_folder_tree(session->id, depth + 1, children, out);
  }
}

std::vector<ProjectListEntry> project_list_entries(const ProjectGroup& group,
                                                   const std::vector<WorkspaceTab>& tabs) {
  std::map<SessionId, const SessionSummary*> by_id;
  for (const SessionSummary* s : group.sessions) by_id[s->id] = s;

  SessionChildren children;
  for (const SessionSummary* s : group.sessions) {
    std::optional<SessionId> parent;
    // A parent outside this group is ignored, so such a session joins the top level at depth 0.
    if (s->parent_session_id && by_id.contains(*s->parent_session_id)) {
      parent = s->parent_session_id;
    }
    children[parent].push_back(s);
  }
  std::vector<TreeEntry> flat;
  flatten_folder_tree(std::nullopt, 0, children, flat);

  std::vector<ProjectListEntry> entries;
  std::set<SessionId> shown;
  for (const auto& [session, depth] : flat) {
    if (shown.contains(session->id)) continue;
    ProjectListEntry block;
    for (size_t t = 0; t < tabs.size(); ++t) {
      const SplitNode& root = tabs[t].root;
      // Only the first tab that has two or more leaves and contains the session is used. Its
      // leaves outside this group are dropped, and if fewer than two remain, the session falls
      // back to a plain row.
      if (root.leaf_count() < 2 || !root.contains(session->id)) continue;
      std::vector<SessionId> leaves;
      root.leaves(leaves);
      for (const SessionId& leaf : leaves) {
        if (auto it = by_id.find(leaf); it != by_id.end()) block.rows.emplace_back(it->second, 0);
      }
      block.tab = t;
      break;
    }
    if (block.rows.size() >= 2) {
      for (const auto& row : block.rows) shown.insert(row.first->id);
      entries.push_back(std::move(block));
    } else {
      entries.push_back({{{session, depth}}, std::nullopt});
      shown.insert(session->id);
    }
  }
  return entries;
}

}  // namespace wexl::ui
