// A whole snapshot from the daemon: where new sessions go, the lists, and the tabs, panes and
// focus brought into line with the sessions it holds; every pane kept is rebuilt from its tail.

#include <fmt/format.h>

#include <algorithm>

#include "ui/app/daemon_event_branches.h"
#include "ui/app/home_dir.h"

namespace wexl::ui::events {
namespace {

void settle_locations(WorkspaceView& view, const WorkspaceSnapshot& next) {
  for (const auto& target : next.targets) {
    if (view.projects.host_dirs.contains(target.id)) continue;
    std::string dir = target.default_cwd             ? *target.default_cwd
                      : target.id == local_host_id() ? home_directory()
                                                     : "~";
    view.projects.host_dirs.emplace(target.id, std::move(dir));
  }
  if (!view.projects.current_folder && !next.folders.empty()) {
    const FolderSummary& first = next.folders.front();
    view.projects.current_folder = first.id;
    if (first.target_id) view.projects.active_host = *first.target_id;
    if (first.cwd) view.projects.host_dirs[view.projects.active_host] = *first.cwd;
  }
  auto is_model = [](const AccountSummary& a) { return a.kind == AccountKind::model; };
  bool profile_known = std::any_of(next.accounts.begin(), next.accounts.end(), [&](auto& a) {
    return is_model(a) && a.alias == view.last_agent_profile;
  });
  if (!profile_known) {
    auto first = std::find_if(next.accounts.begin(), next.accounts.end(), is_model);
    if (first != next.accounts.end()) view.last_agent_profile = first->alias;
  }
  if (view.projects.current_folder &&
      std::none_of(next.folders.begin(), next.folders.end(),
                   [&](const FolderSummary& f) { return f.id == *view.projects.current_folder; })) {
    view.projects.current_folder.reset();
  }
}

// Tabs keep their order and lose the leaves of sessions that are gone; every session not shown
// anywhere gets a tab of its own at the end.
void settle_tabs(WorkspaceView& view, const std::set<SessionId>& live) {
  std::erase_if(view.panes, [&](const auto& entry) { return !live.contains(entry.first); });
  std::vector<SessionId> order;
  for (const auto& s : view.link.snapshot.sessions) order.push_back(s.id);
  view.tab_strip.settle(live, order);
}

}  // namespace

std::string older_mail_status(uint64_t older) {
  return fmt::format(
      "The window holds only the newest mail: {} older messages are read with wexl mail inbox.",
      older);
}

void apply_snapshot(WorkspaceView& view, WorkspaceSnapshot next, WorkspaceView::Cx& cx) {
  settle_locations(view, next);
  view.link.snapshot = std::move(next);
  view.closed_sessions.clear();

  std::set<SessionId> live;
  for (const auto& s : view.link.snapshot.sessions) live.insert(s.id);
  settle_tabs(view, live);

  if (!view.tab_strip.focused() && !view.tab_strip.tabs().empty()) {
    SessionId last = view.tab_strip.tabs().back().focused;
    view.select_session(last, cx);
  }

  // What a pane shows may have moved on while the window was not subscribed.
  std::vector<SessionId> stale;
  for (const auto& [id, pane] : view.panes) {
    if (pane.read().resyncing) continue;
    auto s = std::find_if(view.link.snapshot.sessions.begin(), view.link.snapshot.sessions.end(),
                          [&](const SessionSummary& x) { return x.id == id; });
    if (s != view.link.snapshot.sessions.end() && is_exited_local(*s)) continue;
    stale.push_back(id);
  }
  for (const auto& id : stale) view.resync_pane(id, cx);

  if (view.tab_strip.focused()) {
    SessionId focused = *view.tab_strip.focused();
    view.select_session(focused, cx);
  }
  // A snapshot carries only as much mail as fits in one frame line beside the rest of it.
  if (auto older = view.link.snapshot.older_messages) {
    view.status_message = older_mail_status(*older);
  }
  view.note_recent_locations(cx);
  view.refresh_project_avatars(cx);
  cx.notify();
}

}  // namespace wexl::ui::events
