#pragma once
// The bounded queues that carry event frames from publishers to one subscriber's connection
// thread. A queue has one sending end (held by the subscriber's entry in the daemon state) and
// one receiving end (held by the connection thread); each end closes when its handle goes, so
// either side can tell that the other has gone. Sending never waits.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "proto/rpc_frame.h"

namespace wexl {

struct EventQueueCore {
  explicit EventQueueCore(size_t cap) : capacity(cap) {}

  const size_t capacity;
  std::mutex mutex;  // guards frames, sender_open and receiver_open
  std::condition_variable changed;
  std::deque<EventFrame> frames;
  bool sender_open = true;
  bool receiver_open = true;
};

enum class SendOutcome { sent, full, closed };

class EventSender {
 public:
  explicit EventSender(std::shared_ptr<EventQueueCore> core) : core_(std::move(core)) {}
  EventSender(EventSender&&) noexcept = default;
  EventSender& operator=(EventSender&& other) noexcept;
  ~EventSender();

  // Queues a copy of `frame` unless the queue is full or its receiver has gone.
  SendOutcome try_send(const EventFrame& frame);

 private:
  void close();
  std::shared_ptr<EventQueueCore> core_;
};

// What a receive found: a frame, nothing yet, or nothing ever again (sender gone, queue empty).
enum class ReceiveStatus { frame, empty, disconnected };

class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<EventQueueCore> core) : core_(std::move(core)) {}
  EventReceiver(EventReceiver&&) noexcept = default;
  EventReceiver& operator=(EventReceiver&&) noexcept = delete;
  ~EventReceiver();

  ReceiveStatus try_receive(EventFrame& out);
  // Waits until a frame arrives, the sender goes, or `deadline` passes (then `empty`).
  ReceiveStatus receive_until(EventFrame& out, std::chrono::steady_clock::time_point deadline);

 private:
  ReceiveStatus take_locked(EventFrame& out);  // with core_->mutex held
  std::shared_ptr<EventQueueCore> core_;
};

// A new queue of `capacity` frames and its two ends.
std::pair<EventSender, EventReceiver> make_event_queue(size_t capacity);

}  // namespace wexl
