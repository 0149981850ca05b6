/*
 * The publisher's side of the direct lane: one non-blocking send made with the lane held, which
 * leaves an unsent tail or a failed connection for the send loop.
 */
#include "daemon/state/direct_lane.h"

#include <sys/socket.h>

#include <cerrno>

namespace wexl {

bool DirectLane::try_write(const std::function<std::string_view()>& make_line,
                           const std::function<bool()>& idle) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  // try_to_lock never waits. A held lane means the send loop is sending, so the frame queues
  // behind it.
  if (!lock.owns_lock() || !open_ || !rest_.empty() || !idle()) return false;
  std::string_view line = make_line();
  ssize_t n;
  while ((n = ::send(fd_, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL)) < 0 &&
         errno == EINTR) {
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  if (n < 0) {
    // The connection failed: the send loop finds out on its next write and ends.
    open_ = false;
  } else if (static_cast<size_t>(n) < line.size()) {
    rest_.assign(line.substr(static_cast<size_t>(n)));
  } else {
    return true;
  }
  lock.unlock();
  doorbell_->ring();
  return true;
}

}  // namespace wexl
