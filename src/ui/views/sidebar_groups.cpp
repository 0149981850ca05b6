/*
 * Turns the snapshot's folders and sessions into sidebar project groups. Each folder becomes a
 * group holding every session whose location it contains. Sessions no folder took are grouped by
 * target id and cwd. With a non-blank filter, a folder whose own name, path and host label fail to
 * match keeps only its matching sessions and is dropped if none remain; a loose session survives
 * only if its name, cwd, host label and title match. Groups sharing a name get their parent
 * directory as subtitle, and each goes to the pinned or other list by project_key, keeping its
 * order.
 */
#include "ui/views/sidebar_groups.h"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "proto/text.h"
#include "ui/app/display_labels.h"
#include "ui/app/text_match.h"

namespace wexl::ui {
namespace {

// The path without trailing separators ("/" stays "/").
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The last component of a path when it is a name ("." and ".." and the root are not).
std::string_view last_name(std::string_view path) {
  // Examples: "/home/u/proj/" gives "proj", "proj" with no slash gives "proj", and "/" gives an
  // empty view.
  path = strip_trailing_slashes(path);
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  return name;
}

// The name of the directory that holds the path, when there is one ("~" and "/app" have none).
std::string_view parent_name(std::string_view path) {
  path = strip_trailing_slashes(path);
  size_t slash = path.rfind('/');
  // With no slash there is no parent, as for "~". For "/srv/a/proj" the result is "a".
  if (slash == std::string_view::npos) return {};
  return last_name(path.substr(0, slash));
}

bool session_matches(const SessionSummary& s, std::string_view filter) {
  return palette::fuzzy_matches(fmt::format("{} {}", s.title, s.cwd), filter);
}

// Combines the two string hashes as h1 * 31 + h2, so swapped pairs usually hash differently. Equal
// hashes are still told apart by the map's key equality.
struct PairHash {
  size_t operator()(const std::pair<std::string, std::string>& p) const {
    return std::hash<std::string>()(p.first) * 31 + std::hash<std::string>()(p.second);
  }
};

}  // namespace

SidebarGroups build_project_groups(const WorkspaceSnapshot& snapshot, std::string_view filter,
                                   const std::set<std::string>& pinned_keys,
                                   const std::string& home) {
  // A filter made only of whitespace counts as no filter.
  bool filtering = !text::trim(filter).empty();
  std::vector<ProjectGroup> groups;
  std::unordered_set<std::string> placed;

  for (const FolderSummary& folder : snapshot.folders) {
    HostId host = folder.target_id.value_or(local_host_id());
    // A folder with no cwd falls back to `home` when local and to "~" on a remote host.
    std::string path = folder.cwd ? *folder.cwd : (host == local_host_id() ? home : "~");
    std::string host_label = host_display_name(snapshot.targets, host.str());
    ProjectGroup group{.name = folder.name,
                       .host_label = host_label,
                       .path = path,
                       .host_id = host,
                       .folder_id = folder.id};
    for (const SessionSummary& s : snapshot.sessions) {
      if (contains_location(folder, s.folder_id, s.target_id, s.cwd)) {
        group.sessions.push_back(&s);
        // A session is marked placed before any filtering. A session whose folder the filter drops
        // is therefore not shown again as a loose group, and a session several folders contain
        // appears in each of them.
        placed.insert(s.id.str());
      }
    }
    // When the folder itself matches, it keeps all of its sessions; only otherwise are its
    // sessions narrowed.
    if (filtering &&
        !palette::fuzzy_matches(fmt::format("{} {} {}", folder.name, path, host_label), filter)) {
      std::erase_if(group.sessions,
                    [&](const SessionSummary* s) { return !session_matches(*s, filter); });
      if (group.sessions.empty()) continue;
    }
    groups.push_back(std::move(group));
  }

  std::unordered_map<std::pair<std::string, std::string>, size_t, PairHash> by_location;
  for (const SessionSummary& s : snapshot.sessions) {
    if (placed.contains(s.id.str())) continue;
    std::string_view last = last_name(s.cwd);
    // The group name is the last path name, or the whole cwd when there is none, as for "/" or
    // "..".
    std::string name(last.empty() ? std::string_view(s.cwd) : last);
    std::string host_label = host_display_name(snapshot.targets, s.target_id.str());
    if (filtering && !palette::fuzzy_matches(
                         fmt::format("{} {} {} {}", name, s.cwd, host_label, s.title), filter)) {
      continue;
    }
    // The stored index is groups.size(), which is where a new group is about to go. The key uses
    // the raw cwd, so "/x" and "/x/" form separate groups.
    auto [it, fresh] = by_location.try_emplace({s.target_id.str(), s.cwd}, groups.size());
    if (fresh) {
      groups.push_back({.name = std::move(name),
                        .host_label = std::move(host_label),
                        .path = s.cwd,
                        .sessions = {&s},
                        .host_id = s.target_id});
    } else {
      groups[it->second].sessions.push_back(&s);
    }
  }

  // Names are counted over folder and loose groups together. Two groups named "api" at
  // "/srv/a/api" and "/srv/b/api" get subtitles "a" and "b"; a group whose path has no parent name
  // gets none.
  std::unordered_map<std::string, size_t> name_counts;
  for (const ProjectGroup& g : groups) ++name_counts[g.name];
  SidebarGroups out;
  for (ProjectGroup& g : groups) {
    if (name_counts[g.name] > 1) {
      std::string_view parent = parent_name(g.path);
      if (!parent.empty()) g.subtitle = std::string(parent);
    }
    bool pinned = pinned_keys.contains(project_key(g.host_id, g.path));
    (pinned ? out.pinned : out.others).push_back(std::move(g));
  }
  return out;
}

// Returns a pointer into `sessions`, or null when no session matches or the list is empty.
const SessionSummary* first_filter_match(const std::vector<SessionSummary>& sessions,
                                         std::string_view filter) {
  for (const SessionSummary& s : sessions) {
    if (session_matches(s, filter)) return &s;
  }
  return nullptr;
}

}  // namespace wexl::ui
