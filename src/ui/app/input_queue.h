#pragma once
// The bounded queue of terminal input between the window's producers (terminal panes, pane
// resync) and the input thread. Putting never waits; taking waits with an optional deadline.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "proto/rpc_request.h"

namespace wexl::ui {

class InputQueue {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr size_t kSlots = 512;

  // Queues `request` unless the queue is full or closed; never waits.
  bool try_put(Request request);

  enum class Took { request, timed_out, closed };
  // The oldest request, waiting until one comes or `deadline` passes (none: no limit). A closed
  // queue still hands out what it holds before it reports `closed`.
  Took take(Request& out, std::optional<TimePoint> deadline);

  // No more puts; wakes the taker.
  void close();
  size_t size() const;

 private:
  mutable std::mutex mu_;  // guards requests_, closed_
  std::condition_variable put_;
  std::deque<Request> requests_;
  bool closed_ = false;
};

}  // namespace wexl::ui
