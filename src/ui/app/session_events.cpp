// The sessions as the daemon's events change them.

#include <algorithm>

#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::upsert_session(SessionSummary session, Cx& cx) {
  auto it = std::find_if(snapshot.sessions.begin(), snapshot.sessions.end(),
                         [&](const SessionSummary& s) { return s.id == session.id; });
  if (it != snapshot.sessions.end()) {
    *it = std::move(session);
  } else {
    snapshot.sessions.push_back(std::move(session));
  }
  cx.notify();
}

}  // namespace wexl::ui
