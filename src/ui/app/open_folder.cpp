// Opening a folder and remembering project locations in the recent list.

#include <algorithm>

#include "proto/text.h"
#include "ui/app/request_task.h"
#include "ui/app/window_file_formats.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

// A path worth remembering must not be blank after trimming and must not be just ~; for example, "
// ~ " trims to ~ and is refused.
bool usable_recent_path(std::string_view path) {
  std::string_view t = text::trim(path);
  return !t.empty() && t != "~";
}

}  // namespace

// Puts the path at the front of the recent list, makes the host active with the path as its
// directory, then asks the daemon to create the folder under a fresh idempotency key.
void WorkspaceView::open_folder(HostId host, std::string path, Cx& cx) {
  std::string trimmed(text::trim(path));
  if (usable_recent_path(trimmed)) {
    RecentFolderEntry entry{host, trimmed};
    // Removing any equal entry first keeps each host and path pair listed once; past
    // kMaxRecentFolders, the oldest entries at the end are cut.
    std::erase(projects.recent_folders, entry);
    projects.recent_folders.insert(projects.recent_folders.begin(), std::move(entry));
    if (projects.recent_folders.size() > kMaxRecentFolders)
      projects.recent_folders.resize(kMaxRecentFolders);
    save_recent_folders();
  }
  projects.active_host = host;
  // The untrimmed path is stored and sent, unlike the trimmed recent entry.
  projects.host_dirs[host] = path;
  cx.notify();

  request::FolderCreate create{std::nullopt, host.str(), path};
  spawn_request(cx.app(), cx.weak_handle(), link.client, std::move(create), fresh_request_key(),
                [](WorkspaceView& v, Cx& cx, CallResult result) {
                  if (!result) {
                    v.status_message = error_text(result.error());
                    cx.notify();
                    return;
                  }
                  auto* answer = std::get_if<response_data::Folder>(&*result);
                  // An answer that is not a folder leaves the view as it is.
                  if (!answer) return;
                  v.folder_opened(std::move(answer->value), cx);
                });
}

void WorkspaceView::folder_opened(FolderSummary folder, Cx& cx) {
  projects.current_folder = folder.id;
  // The snapshot's entry with the same id is replaced, or the folder is appended, so the view
  // knows it at once.
  auto same = std::ranges::find(link.snapshot.folders, folder.id, &FolderSummary::id);
  if (same != link.snapshot.folders.end()) {
    *same = folder;
  } else {
    link.snapshot.folders.push_back(folder);
  }
  status_message.reset();
  // A folder without a target belongs to the local host.
  HostId host = folder.target_id.value_or(local_host_id());
  projects.collapsed_projects.erase(project_key(host, folder.cwd.value_or("")));
  refresh_project_avatars(cx);

  // Only a folder with a cwd goes on. A session inside the folder, or on the same host and cwd, is
  // selected. Otherwise the launcher opens when nothing is starred, or else the starred agent or a
  // terminal is launched there.
  if (folder.cwd) {
    const std::string& cwd = *folder.cwd;
    auto at = std::ranges::find_if(link.snapshot.sessions, [&](const SessionSummary& s) {
      return contains_location(folder, s.folder_id, s.target_id, s.cwd) ||
             (s.target_id == host && s.cwd == cwd);
    });
    if (at != link.snapshot.sessions.end()) {
      select_session(at->id, cx);
    } else if (!starred_session) {
      open_launcher_at(host, cwd, folder.id, appearance.sidebar_visible ? 272.0f : 16.0f, 44.0f,
                       cx);
    } else if (auto* agent = std::get_if<starred::Agent>(&*starred_session)) {
      launch_session(host, cwd, folder.id, agent->profile, cx);
    } else {
      launch_session(host, cwd, folder.id, std::nullopt, cx);
    }
  }
  cx.notify();
}

void WorkspaceView::note_recent_locations(Cx& cx) {
  if (!window_files.loaded) {
    // Noted after the file's own entries, once it has been read.
    window_files.locations_held = true;
    return;
  }
  bool added = false;
  // Unlike open_folder, this appends at the end, skips entries already listed and stops at
  // kMaxRecentFolders, so the existing order stays.
  auto note = [&](const HostId& host, const std::string* dir) {
    if (!dir || !usable_recent_path(*dir)) return;
    RecentFolderEntry entry{host, *dir};
    if (std::ranges::find(projects.recent_folders, entry) != projects.recent_folders.end()) return;
    if (projects.recent_folders.size() >= kMaxRecentFolders) return;
    projects.recent_folders.push_back(std::move(entry));
    added = true;
  };
  for (const FolderSummary& f : link.snapshot.folders) {
    note(f.target_id.value_or(local_host_id()), f.cwd ? &*f.cwd : nullptr);
  }
  for (const SessionSummary& s : link.snapshot.sessions) note(s.target_id, &s.cwd);
  // Saves and redraws only when an entry was added.
  if (added) {
    save_recent_folders();
    cx.notify();
  }
}

}  // namespace wexl::ui
