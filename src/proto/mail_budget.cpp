#include "proto/mail_budget.h"

#include <algorithm>

#include "proto/frame_io.h"
#include "proto/json_codec.h"

namespace wexl {

size_t json_size(const MailMessage& message) { return json::to_json(message).size(); }

size_t newest_that_fit(std::span<const MailMessage> oldest_first, size_t budget) {
  size_t used = 2;  // the brackets
  size_t count = 0;
  for (auto it = oldest_first.rbegin(); it != oldest_first.rend(); ++it) {
    size_t next = json_size(*it) + (count ? 1 : 0);  // the comma before all but the first
    if (used + next > budget) break;
    used += next;
    ++count;
  }
  return count;
}

size_t fit_snapshot_mail(WorkspaceSnapshot& snapshot) {
  if (snapshot.messages.empty()) return 0;
  std::vector<MailMessage> messages = std::move(snapshot.messages);
  snapshot.messages.clear();
  size_t rest = json::to_json(snapshot).size() + kFrameOverheadBytes;
  size_t room = rest < kMaxFrameLineBytes ? kMaxFrameLineBytes - rest : 0;
  size_t kept = newest_that_fit(messages, std::min(kMailListBytes, room));
  size_t dropped = messages.size() - kept;
  messages.erase(messages.begin(), messages.begin() + static_cast<ptrdiff_t>(dropped));
  snapshot.messages = std::move(messages);
  return dropped;
}

}  // namespace wexl
