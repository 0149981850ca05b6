// Tabs, splits and focus of sessions: which session is shown and focused, the panes of the
// shown tab, moving focus between panes and tabs, docking a session into a split, and taking a
// session out of the view.

#include <algorithm>

#include "ui/app/request_task.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

constexpr uint16_t kFirstPaneCols = 120;
constexpr uint16_t kFirstPaneRows = 36;

const SessionSummary* find_session(const WorkspaceSnapshot& snapshot, const SessionId& id) {
  auto it = std::find_if(snapshot.sessions.begin(), snapshot.sessions.end(),
                         [&](const SessionSummary& s) { return s.id == id; });
  return it == snapshot.sessions.end() ? nullptr : &*it;
}

}  // namespace

void WorkspaceView::select_session(const SessionId& session_ref, Cx& cx) {
  SessionId session = session_ref;  // the caller's may live in what changes below
  for (const SessionId& leaf : tab_strip.select(session)) ensure_terminal_pane(leaf, cx);
  focus_pending = true;

  // Looking at a session answers its call for attention, here at once and in the daemon later.
  auto it = std::find_if(link.snapshot.sessions.begin(), link.snapshot.sessions.end(),
                         [&](const SessionSummary& s) { return s.id == session; });
  if (it != link.snapshot.sessions.end() && (it->attention == AttentionState::needs_input ||
                                             it->attention == AttentionState::unread_result)) {
    it->attention = AttentionState::idle;
    spawn_request_detached(cx.app(), link.client,
                           request::SessionEvent{session, AttentionState::idle},
                           fresh_request_key());
  }
  cx.notify();
}

void WorkspaceView::ensure_terminal_pane(const SessionId& session_ref, Cx& cx) {
  SessionId session = session_ref;  // the caller's may live in what changes below
  if (panes.contains(session)) return;
  const SessionSummary* summary = find_session(link.snapshot, session);
  // A local session that has exited has nothing left to attach to.
  if (summary && summary->target_id == local_host_id() &&
      std::holds_alternative<session_lifecycle::Exited>(summary->lifecycle)) {
    return;
  }
  std::string title = summary ? summary->title + " in " + summary->cwd : session.str();
  PaneSettings settings{.font_size = appearance.terminal_font_size,
                        .theme = appearance.theme,
                        .cols = kFirstPaneCols,
                        .rows = kFirstPaneRows};
  TerminalIoQueue io = [client = link.client](Request request) {
    return client.enqueue_terminal_io(std::move(request));
  };
  auto pane = Entity<TerminalPaneView>::create(
      cx.app(), TerminalPaneView(session, std::move(title), std::move(io), settings));
  panes.emplace(session, std::move(pane));
  resync_pane(session, cx);
}

void WorkspaceView::cycle_pane_focus(bool backward, WindowCore& window, Cx& cx) {
  std::optional<SessionId> next = tab_strip.cycle_focus(backward);
  if (!next) return;
  ensure_terminal_pane(*next, cx);
  restore_focus(window);
  cx.notify();
}

void WorkspaceView::switch_tab(bool backward, WindowCore& window, Cx& cx) {
  if (overlays.shortcut_block() != ShortcutBlock::None) return;
  std::optional<SessionId> target = tab_strip.neighbour(backward);
  if (!target) return;
  select_session(*target, cx);
  restore_focus(window);
}

void WorkspaceView::split_into_active_tab(const SessionId& session_ref, SplitDirection direction,
                                          Cx& cx) {
  SessionId session = session_ref;
  if (!tab_strip.split_into_active(session, direction)) {
    select_session(session, cx);
    return;
  }
  ensure_terminal_pane(session, cx);
  focus_pending = true;
  cx.notify();
}

void WorkspaceView::forget_session(const SessionId& session_ref, Cx& cx) {
  SessionId session = session_ref;  // the caller's may live in what changes below
  std::erase_if(link.snapshot.sessions, [&](const SessionSummary& s) { return s.id == session; });
  panes.erase(session);
  attach_retry_at.erase(session);

  tab_strip.remove_session(session);

  if (tab_strip.focused() == session) {
    const WorkspaceTab* active = tab_strip.active_tab();
    std::optional<SessionId> next;
    if (active) {
      next = active->focused;
    } else if (!tab_strip.tabs().empty()) {
      next = tab_strip.tabs().back().focused;
    }
    tab_strip.set_focused(active ? next : std::nullopt);
    focus_pending = true;
    if (next) select_session(*next, cx);
  }
  cx.notify();
}

}  // namespace wexl::ui
