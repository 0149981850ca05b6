/*
 * Derives the peer bar's recipient targets and expands a chosen key into recipient ids. Targets
 * come from the active tab's split, the focused session's place, its parent and its live children,
 * each live session, and finally "all". Expansion repeats the same tests at send time. The split,
 * folder and children keys skip exited sessions, while parent and any other key pass through
 * unchecked.
 */
#include "ui/app/swarm_targets.h"

#include <algorithm>

namespace wexl::ui {
namespace {

bool live(const SessionSummary& s) {
  return !std::holds_alternative<session_lifecycle::Exited>(s.lifecycle);
}

const SessionSummary* find(const std::vector<SessionSummary>& sessions, const SessionId& id) {
  auto it = std::ranges::find_if(sessions, [&](const SessionSummary& s) { return s.id == id; });
  return it == sessions.end() ? nullptr : &*it;
}

const SessionSummary* focused_known(const TabStrip& tabs,
                                    const std::vector<SessionSummary>& sessions) {
  // Null both when nothing is focused and when the focused id is not in `sessions`.
  return tabs.focused() ? find(sessions, *tabs.focused()) : nullptr;
}

bool is_child_of(const SessionSummary& s, const SessionId& parent) {
  return live(s) && s.parent_session_id == parent;
}

// A folder peer shares the folder (both have one), or the target and the directory.
bool same_place(const SessionSummary& a, const SessionSummary& b) {
  if (a.folder_id && b.folder_id && *a.folder_id == *b.folder_id) return true;
  // Without a shared folder, two sessions match only when both the target and the directory are
  // equal, even if their folder ids differ.
  return a.target_id == b.target_id && a.cwd == b.cwd;
}

}  // namespace

std::vector<SwarmTarget> swarm_targets(const TabStrip& tabs,
                                       const std::vector<SessionSummary>& sessions) {
  std::vector<SwarmTarget> out;
  // A split target needs at least two panes in the active tab, so that there is a sibling to write
  // to.
  if (const WorkspaceTab* tab = tabs.active_tab(); tab && tab->root.leaf_count() >= 2) {
    out.push_back({"split", "Split Siblings"});
  }
  const SessionSummary* focused = focused_known(tabs, sessions);
  if (focused) out.push_back({"folder", "Folder Peers"});
  if (focused && focused->parent_session_id) out.push_back({"parent", "Parent"});
  // Children are tested against the focused id itself, so they are offered even when the focused
  // session is absent from the list.
  if (tabs.focused() && std::ranges::any_of(sessions, [&](const SessionSummary& s) {
        return is_child_of(s, *tabs.focused());
      })) {
    out.push_back({"children", "Children"});
  }
  for (const SessionSummary& s : sessions) {
    if (live(s)) out.push_back({s.id.str(), s.title});
  }
  out.push_back({"all", "All Live"});
  return out;
}

std::vector<std::string> swarm_recipients(std::string_view key, const TabStrip& tabs,
                                          const std::vector<SessionSummary>& sessions) {
  std::vector<std::string> out;
  const std::optional<SessionId>& focused_id = tabs.focused();
  if (key == "split") {
    const WorkspaceTab* tab = tabs.active_tab();
    if (!tab) return out;
    std::vector<SessionId> leaves;
    tab->root.leaves(leaves);
    for (const SessionId& id : leaves) {
      // The focused pane is left out. An empty optional never compares equal, so with no focus
      // every live leaf becomes a recipient.
      if (id == focused_id) continue;
      if (const SessionSummary* s = find(sessions, id); s && live(*s)) out.push_back(id.str());
    }
  } else if (key == "folder") {
    const SessionSummary* focused = focused_known(tabs, sessions);
    if (!focused) return out;
    for (const SessionSummary& s : sessions) {
      if (live(s) && same_place(s, *focused)) out.push_back(s.id.str());
    }
  } else if (key == "parent") {
    const SessionSummary* focused = focused_known(tabs, sessions);
    if (focused && focused->parent_session_id) out.push_back(focused->parent_session_id->str());
  } else if (key == "children") {
    if (!focused_id) return out;
    for (const SessionSummary& s : sessions) {
      if (is_child_of(s, *focused_id)) out.push_back(s.id.str());
    }
  } else {
    // Any other key, such as a session id or "all", is sent unchanged as the single recipient.
    out.emplace_back(key);
  }
  return out;
}

}  // namespace wexl::ui
