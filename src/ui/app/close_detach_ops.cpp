// Closing a session (the daemon ends it; the view changes only once it has answered) and
// detaching one (the view lets go of it at once; it keeps running).

#include <algorithm>

#include "ui/app/request_task.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::close_session(const SessionId& session, Cx& cx) {
  spawn_request(cx.app(), cx.weak_handle(), link.client, request::SessionClose{session},
                fresh_request_key(), [session](WorkspaceView& v, Cx& cx, CallResult result) {
                  // A session the daemon no longer knows is as good as closed.
                  if (result || result.error().code == ErrorCode::not_found) {
                    v.forget_session(session, cx);
                    v.status_message.reset();
                  } else {
                    v.status_message = error_text(result.error());
                  }
                  cx.notify();
                });
}

void WorkspaceView::detach_session(const SessionId& session, WindowCore& window, Cx& cx) {
  panes.erase(session);

  // A session shown beside others moves to a tab of its own at the end; alone, it keeps its tab.
  tab_strip.move_to_own_tab(session);

  if (tab_strip.focused() == session) {
    tab_strip.set_focused(std::nullopt);
    const auto& tabs = tab_strip.tabs();
    auto other = std::find_if(tabs.rbegin(), tabs.rend(),
                              [&](const WorkspaceTab& tab) { return !tab.root.contains(session); });
    if (other != tabs.rend()) select_session(SessionId(other->focused), cx);
    restore_focus(window);
  }

  // The answer changes nothing: the view has already let go of the session.
  spawn_request_detached(cx.app(), link.client, request::SessionDetach{session},
                         fresh_request_key());
  cx.notify();
}

}  // namespace wexl::ui
