// The sessions as the daemon's events change them: the list, a tab for a session the window
// has not placed yet, the pane of an attach that dropped, the end of a session, and terminal
// output routed to the session's pane.

#include <algorithm>

#include "ui/app/daemon_event_branches.h"
#include "ui/app/request_task.h"

namespace wexl::ui {

void WorkspaceView::upsert_session(SessionSummary session, Cx& cx) {
  auto it = std::find_if(link.snapshot.sessions.begin(), link.snapshot.sessions.end(),
                         [&](const SessionSummary& s) { return s.id == session.id; });
  if (it != link.snapshot.sessions.end()) {
    *it = std::move(session);
  } else {
    link.snapshot.sessions.push_back(std::move(session));
  }
  cx.notify();
}

namespace events {
namespace {

bool is_disconnected(const SessionSummary& s) {
  return std::holds_alternative<session_lifecycle::Disconnected>(s.lifecycle);
}

const SessionSummary* find_session(const WorkspaceView& view, const SessionId& id) {
  auto it = std::find_if(view.link.snapshot.sessions.begin(), view.link.snapshot.sessions.end(),
                         [&](const SessionSummary& s) { return s.id == id; });
  return it == view.link.snapshot.sessions.end() ? nullptr : &*it;
}

// The pane of a session whose attach dropped is gone. The focused session is attached again,
// but not more often than once in ten seconds; after that the user chooses when.
void attach_dropped(WorkspaceView& view, const SessionId& id, WorkspaceView::Cx& cx) {
  view.panes.erase(id);
  if (view.tab_strip.focused() != id) return;
  auto now = std::chrono::steady_clock::now();
  auto last = view.attach_retry_at.find(id);
  if (last != view.attach_retry_at.end() &&
      std::chrono::duration_cast<std::chrono::seconds>(now - last->second) < kAttachRetrySpacing) {
    view.focus_pending = true;
    view.status_message = std::string(kAttachKeepsDropping);
    cx.notify();
    return;
  }
  view.attach_retry_at[id] = now;
  view.select_session(id, cx);
}

}  // namespace

bool knows_session(const WorkspaceView& view, const SessionId& session) {
  return find_session(view, session) != nullptr;
}

bool is_exited_local(const SessionSummary& session) {
  return session.target_id == local_host_id() &&
         std::holds_alternative<session_lifecycle::Exited>(session.lifecycle);
}

void session_updated(WorkspaceView& view, SessionSummary session, WorkspaceView::Cx& cx) {
  // A session closed since the last snapshot stays closed, whatever arrives late about it.
  if (view.closed_sessions.contains(session.id)) return;
  SessionId id = session.id;
  const SessionSummary* before = find_session(view, id);
  bool dropped =
      is_disconnected(session) && !(before && is_disconnected(*before)) && view.panes.contains(id);

  // The user is looking at it: its call for attention is answered at once.
  if (view.tab_strip.focused() == id && !view.overlays.is_open(OverlayKind::Settings) &&
      !view.overlays.is_open(OverlayKind::FolderPicker) &&
      (session.attention == AttentionState::needs_input ||
       session.attention == AttentionState::unread_result)) {
    session.attention = AttentionState::idle;
    spawn_request_detached(cx.app(), view.link.client,
                           request::SessionEvent{id, AttentionState::idle}, fresh_request_key());
  }
  view.upsert_session(std::move(session), cx);

  // A split launch in flight places its session itself.
  if (view.pending_split_launches == 0) view.tab_strip.add(id);
  if (dropped) attach_dropped(view, id, cx);
  view.refresh_project_avatars(cx);
}

void session_closed(WorkspaceView& view, const SessionId& session_ref, WorkspaceView::Cx& cx) {
  SessionId session = session_ref;
  std::erase_if(view.link.snapshot.messages,
                [&](const MailMessage& m) { return m.to_session_id == session; });
  view.forget_session(session, cx);
  view.closed_sessions.insert(session);
  cx.notify();
}

// The hot path: one lookup and one pane update, no redraw of the view.
void pty_output(WorkspaceView& view, const daemon_event::PtyOutput& output, WorkspaceView::Cx& cx) {
  auto it = view.panes.find(output.session_id);
  if (it == view.panes.end()) return;  // a pane made later fetches the tail when it attaches
  bool gap = it->second.update([&](TerminalPaneView& pane, TerminalPaneView::Cx& pane_cx) {
    return pane.push_bytes_at_offset(output.bytes, output.end_offset, pane_cx);
  });
  if (gap) view.resync_pane(output.session_id, cx);
}

}  // namespace events
}  // namespace wexl::ui
