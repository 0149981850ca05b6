#pragma once
// The controller operations that the pane tree's and the inspector's listeners call. Each goes
// through here so that a test can see which operation a press decided on, and with what, apart
// from what the operation itself then does.

#include <functional>
#include <string>
#include <vector>

#include "proto/ids.h"
#include "proto/model_pane.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/window_core.h"

namespace wexl::ui::view_ops {

// One decided operation: its name and its arguments as texts.
struct Call {
  std::string op;
  std::vector<std::string> args;
  bool operator==(const Call&) const = default;
};
using Observer = std::function<void(const Call&)>;

// Installs the observer that sees every call below on this thread, before the operation runs;
// an empty one removes it.
void observe(Observer observer);

// `split_session` with a new terminal next to `session`.
void split_session(WorkspaceView& view, const SessionId& session, SplitDirection direction,
                   WorkspaceView::Cx& cx);
void close_session(WorkspaceView& view, const SessionId& session, WorkspaceView::Cx& cx);
void select_session(WorkspaceView& view, const SessionId& session, WorkspaceView::Cx& cx);
void restore_focus(const WorkspaceView& view, WindowCore& window);
void toggle_inspector(WorkspaceView& view, WorkspaceView::Cx& cx);
// Acknowledges one message in the background; a failure becomes the view's status message.
void ack_mail(WorkspaceView& view, const MessageId& message, WorkspaceView::Cx& cx);

}  // namespace wexl::ui::view_ops
