#pragma once
// The bounded queue of terminal input between the window's producers (terminal panes, pane
// resync) and the input thread. Putting never waits; taking waits with an optional deadline,
// and can wait on descriptors of the taker's own at the same time.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <span>

#include "daemon/sys/unique_fd.h"
#include "proto/rpc_request.h"

namespace wexl::ui {

class InputQueue {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr size_t kSlots = 512;

  InputQueue();

  // Queues `request` unless the queue is full or closed; never waits.
  bool try_put(Request request);

  enum class Took { request, timed_out, closed, readable };
  // The oldest request, waiting until one comes, `deadline` passes (none: no limit) or one of
  // `watch` may have become readable (or failed); the taker polls them to know which. A closed
  // queue still hands out what it holds before it reports `closed`.
  Took take(Request& out, std::optional<TimePoint> deadline, std::span<const int> watch = {});

  // No more puts; wakes the taker.
  void close();
  size_t size() const;

 private:
  // Waits on the wake pipe and `watch` until `deadline`; true when one of `watch` is readable.
  bool poll_until(std::optional<TimePoint> deadline, std::span<const int> watch);
  void wake_locked();

  mutable std::mutex mu_;  // guards requests_, closed_, polling_
  std::condition_variable put_;
  std::deque<Request> requests_;
  bool closed_ = false;
  // The taker waits in poll rather than on `put_`: puts and close also write to the wake pipe.
  bool polling_ = false;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
};

}  // namespace wexl::ui
