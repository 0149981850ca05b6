/*
 * Sends each non-empty model reply to the session as one write request.
 */
#include "ui/pane/pty_reply_listener.h"

namespace wexl::ui {

void PtyReplyListener::operator()(std::string_view bytes) const {
  if (bytes.empty() || !io) return;
  (void)io(request::SessionWrite{session_id, std::vector<uint8_t>(bytes.begin(), bytes.end())});
}

}  // namespace wexl::ui
