/*
 * Wraps some of WorkspaceView's operations so that each first reports its name and text arguments
 * to this thread's observer, then calls the view. The observer sees only what a press decided,
 * before any effect; ack_mail then sends a background request, which on failure puts the error
 * text in the view's status line.
 */
#include "ui/views/view_operations.h"

#include <utility>

#include "proto/error.h"
#include "ui/app/request_task.h"

namespace wexl::ui::view_ops {
namespace {

// Each thread holds its own observer, and report does nothing while it is empty.
thread_local Observer observer;

void report(std::string op, std::vector<std::string> args = {}) {
  if (observer) observer(Call{std::move(op), std::move(args)});
}

}  // namespace

void observe(Observer next) { observer = std::move(next); }

void split_session(WorkspaceView& view, const SessionId& session, SplitDirection direction,
                   WorkspaceView::Cx& cx) {
  // The arguments are the session id text, "right" or "down", and "terminal", matching the
  // terminal flag that is always set below.
  report("split_session",
         {session.str(), direction == SplitDirection::right ? "right" : "down", "terminal"});
  view.split_session(session, direction, /*terminal=*/true, cx);
}

void close_session(WorkspaceView& view, const SessionId& session, WorkspaceView::Cx& cx) {
  report("close_session", {session.str()});
  view.close_session(session, cx);
}

void select_session(WorkspaceView& view, const SessionId& session, WorkspaceView::Cx& cx) {
  report("select_session", {session.str()});
  view.select_session(session, cx);
}

void restore_focus(const WorkspaceView& view, WindowCore& window) {
  report("restore_focus");
  view.restore_focus(window);
}

void toggle_inspector(WorkspaceView& view, WorkspaceView::Cx& cx) {
  report("toggle_inspector");
  view.toggle_inspector(cx);
}

// No idempotency key: acknowledging twice is harmless. The view changes only through the
// daemon's mail event, so a failure leaves the entry unread and says why in the status line.
void ack_mail(WorkspaceView& view, const MessageId& message, WorkspaceView::Cx& cx) {
  report("ack_mail", {message.str()});
  // Sent with no session, so only the message id identifies what is acknowledged.
  spawn_request(cx.app(), cx.weak_handle(), view.client,
                Request{request::MailAck{.message_id = message, .session = std::nullopt}},
                std::nullopt, [](WorkspaceView& v, WorkspaceView::Cx& vcx, CallResult result) {
                  // Success needs nothing here; only an error is turned into status text.
                  if (result) return;
                  v.status_message = error_text(result.error());
                  vcx.notify();
                });
}

}  // namespace wexl::ui::view_ops
