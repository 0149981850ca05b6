/*
 * Cuts lists of mail by bytes so that they fit one frame line, keeping the newest messages.
 * `newest_that_fit` hands the messages to `count_that_fit` newest first. `fit_snapshot_mail` first
 * measures the snapshot without its mail to learn how much room the mail may take.
 */
#include "proto/mail_budget.h"

#include <algorithm>

#include "proto/frame_io.h"
#include "proto/json_codec.h"

namespace wexl {

size_t newest_that_fit(std::span<const MailMessage> oldest_first, size_t budget) {
  return count_that_fit(std::views::reverse(oldest_first), budget);
}

size_t fit_snapshot_mail(WorkspaceSnapshot& snapshot) {
  if (snapshot.messages.empty()) return 0;
  std::vector<MailMessage> messages = std::move(snapshot.messages);
  snapshot.messages.clear();
  // The snapshot is measured with its mail moved out, so `rest` counts everything else plus the
  // frame's own bytes; if that reaches the line limit, `room` is zero.
  size_t rest = json::to_json(snapshot).size() + kFrameOverheadBytes;
  size_t room = rest < kMaxFrameLineBytes ? kMaxFrameLineBytes - rest : 0;
  size_t kept = newest_that_fit(messages, std::min(kAnswerListBytes, room));
  size_t dropped = messages.size() - kept;
  // Messages are oldest first, so dropping from the front keeps the newest: with 10 messages and 3
  // kept, the first 7 are erased.
  messages.erase(messages.begin(), messages.begin() + static_cast<ptrdiff_t>(dropped));
  snapshot.messages = std::move(messages);
  return dropped;
}

}  // namespace wexl
