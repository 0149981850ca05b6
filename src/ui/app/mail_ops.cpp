// Acknowledging a message of the inspector's mailbox.

#include "proto/error.h"
#include "ui/app/request_task.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

// No idempotency key: acknowledging twice is harmless. The view changes only through the
// daemon's mail event, so a failure leaves the entry unread and says why in the status line.
void WorkspaceView::ack_mail(const MessageId& message, Cx& cx) {
  spawn_request(cx.app(), cx.weak_handle(), link.client,
                Request{request::MailAck{.message_id = message, .session = std::nullopt}},
                std::nullopt, [](WorkspaceView& v, Cx& vcx, CallResult result) {
                  if (result) return;
                  v.status_message = error_text(result.error());
                  vcx.notify();
                });
}

}  // namespace wexl::ui
