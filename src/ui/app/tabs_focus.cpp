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

WorkspaceTab tab_of(const SessionId& session) {
  return WorkspaceTab{SplitNode::leaf(session), session};
}

}  // namespace

void WorkspaceView::select_session(const SessionId& session_ref, Cx& cx) {
  SessionId session = session_ref;  // the caller's may live in what changes below
  auto holder = std::find_if(tabs.begin(), tabs.end(),
                             [&](const WorkspaceTab& t) { return t.root.contains(session); });
  if (holder != tabs.end()) {
    holder->focused = session;
    active_tab = static_cast<size_t>(holder - tabs.begin());
    std::vector<SessionId> leaves;
    holder->root.leaves(leaves);
    for (const auto& leaf : leaves) ensure_terminal_pane(leaf, cx);
  } else {
    tabs.push_back(tab_of(session));
    active_tab = tabs.size() - 1;
    ensure_terminal_pane(session, cx);
  }
  focused_session = session;
  focus_pending = true;

  // Looking at a session answers its call for attention, here at once and in the daemon later.
  auto it = std::find_if(snapshot.sessions.begin(), snapshot.sessions.end(),
                         [&](const SessionSummary& s) { return s.id == session; });
  if (it != snapshot.sessions.end() && (it->attention == AttentionState::needs_input ||
                                        it->attention == AttentionState::unread_result)) {
    it->attention = AttentionState::idle;
    spawn_request_detached(cx.app(), client, request::SessionEvent{session, AttentionState::idle},
                           fresh_request_key());
  }
  cx.notify();
}

void WorkspaceView::ensure_terminal_pane(const SessionId& session_ref, Cx& cx) {
  SessionId session = session_ref;  // the caller's may live in what changes below
  if (panes.contains(session)) return;
  const SessionSummary* summary = find_session(snapshot, session);
  // A local session that has exited has nothing left to attach to.
  if (summary && summary->target_id == local_host_id() &&
      std::holds_alternative<session_lifecycle::Exited>(summary->lifecycle)) {
    return;
  }
  std::string title = summary ? summary->title + " in " + summary->cwd : session.str();
  PaneSettings settings{.font_size = terminal_font_size,
                        .theme = theme,
                        .cols = kFirstPaneCols,
                        .rows = kFirstPaneRows};
  TerminalIoQueue io = [client = client](Request request) {
    return client.enqueue_terminal_io(std::move(request));
  };
  auto pane = Entity<TerminalPaneView>::create(
      cx.app(), TerminalPaneView(session, std::move(title), std::move(io), settings));
  pane.update([&](TerminalPaneView& p, auto&) {
    p.sidebar_visible = sidebar_visible;
    p.inspector_visible = inspector_visible;
  });
  panes.emplace(session, std::move(pane));
  resync_pane(session, cx);
}

void WorkspaceView::cycle_pane_focus(bool backward, WindowCore& window, Cx& cx) {
  if (!active_tab || *active_tab >= tabs.size()) return;
  std::optional<SessionId> next = tabs[*active_tab].cycle_focus(backward);
  if (!next) return;
  focused_session = *next;
  ensure_terminal_pane(*next, cx);
  restore_focus(window);
  cx.notify();
}

void WorkspaceView::switch_tab(bool backward, WindowCore& window, Cx& cx) {
  if (overlays.shortcut_block() != ShortcutBlock::None) return;
  size_t count = tabs.size();
  if (count < 2) return;
  size_t index = (active_tab.value_or(0) + (backward ? count - 1 : 1)) % count;
  SessionId target = tabs[index].focused;
  select_session(target, cx);
  restore_focus(window);
}

void WorkspaceView::split_into_active_tab(const SessionId& session_ref, SplitDirection direction,
                                          Cx& cx) {
  SessionId session = session_ref;
  if (!active_tab || *active_tab >= tabs.size() || tabs[*active_tab].root.contains(session)) {
    select_session(session, cx);
    return;
  }
  // The session leaves wherever else it is shown; an emptied tab goes with it.
  for (size_t i = 0; i < tabs.size();) {
    if (i == *active_tab || !tabs[i].root.contains(session) || tabs[i].remove_session(session)) {
      ++i;
      continue;
    }
    tabs.erase(tabs.begin() + static_cast<ptrdiff_t>(i));
    if (i < *active_tab) --*active_tab;
  }
  tabs[*active_tab].split_focused(session, direction);
  ensure_terminal_pane(session, cx);
  focused_session = session;
  focus_pending = true;
  cx.notify();
}

void WorkspaceView::forget_session(const SessionId& session_ref, Cx& cx) {
  SessionId session = session_ref;  // the caller's may live in what changes below
  std::erase_if(snapshot.sessions, [&](const SessionSummary& s) { return s.id == session; });
  panes.erase(session);
  attach_retry_at.erase(session);

  for (size_t i = 0; i < tabs.size();) {
    if (!tabs[i].root.contains(session) || tabs[i].remove_session(session)) {
      ++i;
      continue;
    }
    tabs.erase(tabs.begin() + static_cast<ptrdiff_t>(i));
    if (active_tab) {
      if (*active_tab == i) {
        active_tab = tabs.empty() ? std::nullopt : std::optional<size_t>(tabs.size() - 1);
      } else if (*active_tab > i) {
        --*active_tab;
      }
    }
  }

  if (focused_session == session) {
    focused_session.reset();
    if (active_tab) focused_session = tabs[*active_tab].focused;
    focus_pending = true;
    std::optional<SessionId> next = focused_session;
    if (!next && !tabs.empty()) next = tabs.back().focused;
    if (next) select_session(*next, cx);
  }
  cx.notify();
}

}  // namespace wexl::ui
