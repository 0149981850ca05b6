/*
 * Hands terminal input requests to the taker through a queue of at most kSlots entries. take waits
 * for a request, close, the deadline, or a readable watched descriptor. While it sits in poll,
 * polling_ makes try_put and close also write a byte to the wake pipe.
 */
#include "ui/app/input_queue.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "daemon/sys/pty_platform.h"

namespace wexl::ui {
namespace {

// Both ends non-blocking: a full pipe already wakes the taker, and draining stops when empty.
void make_wake_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  auto pipe = platform::open_cloexec_pipe(/*nonblocking=*/true);
  if (!pipe) return;
  read_end = std::move(pipe->read_end);
  write_end = std::move(pipe->write_end);
}

}  // namespace

InputQueue::InputQueue() { make_wake_pipe(wake_read_, wake_write_); }

void InputQueue::wake_locked() {
  // With no poll in progress the condition variable alone wakes the taker, so no byte is written.
  if (!polling_) return;
  char byte = 1;
  ssize_t ignored = ::write(wake_write_.get(), &byte, 1);
  (void)ignored;
}

bool InputQueue::try_put(Request request) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || requests_.size() >= kSlots) return false;
    requests_.push_back(std::move(request));
    wake_locked();
  }
  put_.notify_one();
  return true;
}

bool InputQueue::poll_until(std::optional<TimePoint> deadline, std::span<const int> watch) {
  std::vector<pollfd> fds;
  fds.push_back({wake_read_.get(), POLLIN, 0});
  for (int fd : watch) fds.push_back({fd, POLLIN, 0});
  int timeout_ms = -1;
  if (deadline) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    // Rounded up and clamped: 2.3 ms left waits 3 ms, a passed deadline polls without waiting, and
    // at most 60 s pass before the loop looks again.
    timeout_ms = static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60'000));
  }
  int n = ::poll(fds.data(), fds.size(), timeout_ms);
  char drain[64];
  // Every wake byte is drained so that the next poll does not return at once.
  while (::read(wake_read_.get(), drain, sizeof drain) > 0) {
  }
  if (n <= 0) return false;
  return std::any_of(fds.begin() + 1, fds.end(), [](const pollfd& p) { return p.revents != 0; });
}

InputQueue::Took InputQueue::take(Request& out, std::optional<TimePoint> deadline,
                                  std::span<const int> watch) {
  std::unique_lock lock(mu_);
  auto ready = [&] { return !requests_.empty() || closed_; };
  if (watch.empty() || !wake_read_.valid()) {
    // Without a wake pipe the descriptors are looked at every few milliseconds instead.
    if (!watch.empty()) {
      auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
      if (!deadline || soon < *deadline) {
        // After 20 ms without a request the caller is told to look at its descriptors itself,
        // unless the deadline comes first.
        if (!put_.wait_until(lock, soon, ready)) return Took::readable;
      }
    }
    if (deadline) {
      if (!put_.wait_until(lock, *deadline, ready)) return Took::timed_out;
    } else {
      put_.wait(lock, ready);
    }
  } else {
    while (!ready()) {
      if (deadline && std::chrono::steady_clock::now() >= *deadline) return Took::timed_out;
      polling_ = true;
      lock.unlock();
      bool readable = poll_until(deadline, watch);
      lock.lock();
      polling_ = false;
      // A request that arrived alongside readable descriptors is handed out first.
      if (readable && !ready()) return Took::readable;
    }
  }
  // Requests queued before close are still handed out; closed is reported only once the queue is
  // empty.
  if (requests_.empty()) return Took::closed;
  out = std::move(requests_.front());
  requests_.pop_front();
  return Took::request;
}

void InputQueue::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    wake_locked();
  }
  put_.notify_all();
}

size_t InputQueue::size() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

}  // namespace wexl::ui
