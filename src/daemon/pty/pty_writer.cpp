#include "daemon/pty/pty_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace wexl {
namespace {

constexpr int kWritablePollMs = 50;

enum class EntryResult { done, failed };

// Writes one entry; a full terminal input buffer is waited out 50 ms at a time so that a
// stopping session is noticed.
EntryResult write_entry(PtyShared& shared, const std::vector<uint8_t>& entry) {
  const int fd = shared.master.get();
  size_t offset = 0;
  while (offset < entry.size()) {
    if (shared.stop.load(std::memory_order_relaxed)) return EntryResult::done;
    ssize_t n = ::write(fd, entry.data() + offset, entry.size() - offset);
    if (n > 0) {
      offset += static_cast<size_t>(n);
    } else if (n == 0) {
      return EntryResult::done;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd writable{fd, POLLOUT, 0};
      while (::poll(&writable, 1, kWritablePollMs) < 0 && errno == EINTR) {
      }
    } else {
      return EntryResult::failed;
    }
  }
  return EntryResult::done;
}

}  // namespace

void run_pty_writer(std::shared_ptr<PtyShared> shared) {
  while (auto entry = shared->input.receive()) {
    if (write_entry(*shared, *entry) == EntryResult::failed) {
      shared->stop.store(true, std::memory_order_relaxed);
      break;
    }
  }
  shared->input.close_receiver();
}

}  // namespace wexl
