// Launching sessions: a new session at a project location, a terminal at the current location,
// an agent or terminal at a given location, and a new session split beside an existing one.
// Every launch sends one agent_new or term_new and places the new session when the daemon
// answers with it.

#include <algorithm>

#include "ui/app/compute_account.h"
#include "ui/app/display_labels.h"
#include "ui/app/project_key.h"
#include "ui/app/request_task.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

namespace {

constexpr const char* kTerminalLabel = "Terminal";

std::optional<std::string> folder_text(const std::optional<FolderId>& folder) {
  if (!folder) return std::nullopt;
  return folder->str();
}

// The launch requests carry target, cwd, compute account and folder, never a parent, a title or
// a prompt: the daemon names the session itself.
Request agent_request(const WorkspaceSnapshot& snapshot, const HostId& host, std::string dir,
                      const std::optional<FolderId>& folder, std::string profile) {
  return request::AgentNew{
      .target = host.str(),
      .cwd = std::move(dir),
      .model_account = std::move(profile),
      .compute_account = workspace::compute_account_for_host(snapshot.targets, host),
      .folder = folder_text(folder),
  };
}

Request terminal_request(const WorkspaceSnapshot& snapshot, const HostId& host, std::string dir,
                         const std::optional<FolderId>& folder) {
  return request::TermNew{
      .target = host.str(),
      .cwd = std::move(dir),
      .compute_account = workspace::compute_account_for_host(snapshot.targets, host),
      .folder = folder_text(folder),
  };
}

}  // namespace

void WorkspaceView::new_session(HostId host, std::string dir, std::optional<FolderId> folder,
                                bool force_menu, WindowCore& window, Point at, Cx& cx) {
  const bool menu = force_menu || !starred_session;
  // While no view draws the launcher, asking for it changes nothing.
  if (menu && !overlays.can_open(OverlayKind::Launcher)) return;
  projects.collapsed_projects.erase(project_key(host, dir));
  if (menu) {
    open_launcher_at(std::move(host), std::move(dir), std::move(folder), at.x, at.y, cx);
    focus_on(overlays.focus_on_open(OverlayKind::Launcher), window);
    return;
  }
  overlays.close(OverlayKind::Launcher);
  std::optional<std::string> profile;
  if (auto* agent = std::get_if<starred::Agent>(&*starred_session)) profile = agent->profile;
  launch_session(std::move(host), std::move(dir), std::move(folder), std::move(profile), cx);
}

void WorkspaceView::new_terminal_here(Cx& cx) {
  new_terminal_at(projects.active_host, current_dir(), projects.current_folder, cx);
}

void WorkspaceView::launch_session(HostId host, std::string dir, std::optional<FolderId> folder,
                                   std::optional<std::string> agent_profile, Cx& cx) {
  if (!agent_profile) {
    new_terminal_at(std::move(host), std::move(dir), std::move(folder), cx);
    return;
  }
  set_location(host, dir, folder, cx);
  last_agent_profile = *agent_profile;
  std::string label = sidebar::provider_display_name(*agent_profile);
  send_launch_request(agent_request(link.snapshot, host, std::move(dir), folder, *agent_profile),
                      std::move(label), std::nullopt, cx);
}

void WorkspaceView::new_terminal_at(HostId host, std::string dir, std::optional<FolderId> folder,
                                    Cx& cx) {
  set_location(host, dir, folder, cx);
  send_launch_request(terminal_request(link.snapshot, host, std::move(dir), folder), kTerminalLabel,
                      std::nullopt, cx);
}

// A split opens where its origin session runs, without moving the current location; an origin
// the list does not know yet still gets its split, at the current location.
void WorkspaceView::split_session(std::optional<SessionId> origin, SplitDirection direction,
                                  bool terminal, Cx& cx) {
  HostId host = projects.active_host;
  std::string dir = current_dir();
  std::optional<FolderId> folder = projects.current_folder;
  std::optional<SplitTarget> split_target;
  if (origin) {
    auto it = std::ranges::find_if(link.snapshot.sessions,
                                   [&](const SessionSummary& s) { return s.id == *origin; });
    if (it != link.snapshot.sessions.end()) {
      host = it->target_id;
      dir = it->cwd;
      folder = it->folder_id;
    }
    split_target = SplitTarget{*origin, direction};
  }
  if (terminal) {
    send_launch_request(terminal_request(link.snapshot, host, std::move(dir), folder),
                        kTerminalLabel, std::move(split_target), cx);
  } else {
    send_launch_request(
        agent_request(link.snapshot, host, std::move(dir), folder, last_agent_profile),
        sidebar::provider_display_name(last_agent_profile), std::move(split_target), cx);
  }
}

void WorkspaceView::split_focused_session(SplitDirection direction, bool terminal, Cx& cx) {
  split_session(tab_strip.focused(), direction, terminal, cx);
}

void WorkspaceView::send_launch_request(Request request, std::string label,
                                        std::optional<SplitTarget> split_target, Cx& cx) {
  // One key for the user's action: the client's retries resend it, so a retried launch returns
  // the session the first attempt made instead of making a second one.
  IdempotencyKey key = fresh_request_key();
  bool split = split_target.has_value();
  if (split) ++pending_split_launches;
  status_message.reset();
  launch_status = std::move(label);
  cx.notify();

  spawn_request(
      cx.app(), cx.weak_handle(), link.client, std::move(request), std::move(key),
      [split_target = std::move(split_target)](WorkspaceView& v, Cx& cx, CallResult result) {
        if (split_target && v.pending_split_launches > 0) --v.pending_split_launches;
        v.launch_status.reset();
        cx.notify();
        if (!result) {
          v.status_message = error_text(result.error());
          return;
        }
        auto* made = std::get_if<response_data::Session>(&*result);
        if (!made) return;
        SessionId id = made->value.id;
        if (v.closed_sessions.contains(id)) return;
        v.upsert_session(std::move(made->value), cx);
        if (split_target) {
          v.place_launched_session(id, *split_target, cx);
        } else {
          v.select_session(id, cx);
        }
      });
}

// The new session goes beside its origin in the first tab that holds the origin. Any other tab
// that shows the new session already (an event may have put it there) gives it up first.
void WorkspaceView::place_launched_session(const SessionId& session, const SplitTarget& target,
                                           Cx& cx) {
  if (!tab_strip.place_beside(session, target)) {
    select_session(session, cx);
    return;
  }
  focus_pending = true;
  ensure_terminal_pane(session, cx);
  cx.notify();
}

}  // namespace wexl::ui
