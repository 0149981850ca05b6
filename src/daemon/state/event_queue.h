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
#include <vector>

#include "proto/rpc_frame.h"

namespace wexl {

// Lets one thread wait on several queues at once: every queue sharing the bell rings it when a
// frame arrives or its sender goes.
class Doorbell {
 public:
  void ring();
  // The number of rings so far; pass it to wait_past after looking at the queues.
  uint64_t rings();
  // Waits until the bell rang after `seen`.
  void wait_past(uint64_t seen);

 private:
  std::mutex mutex_;  // guards rings_
  std::condition_variable rung_;
  uint64_t rings_ = 0;
};

struct EventQueueCore {
  EventQueueCore(size_t cap, std::shared_ptr<Doorbell> bell)
      : capacity(cap), doorbell(std::move(bell)) {}

  const size_t capacity;
  const std::shared_ptr<Doorbell> doorbell;  // may be null
  std::mutex mutex;                          // guards frames, sender_open and receiver_open
  std::condition_variable changed;
  std::deque<EventFrame> frames;
  // Terminal output refused while the queue was full: per session only the newest refused
  // frame, dropped as soon as a later frame of its session is queued. It goes out once the
  // queue has drained, so the end of a flood always reaches the subscriber, who then either
  // continues with those bytes or sees the gap before them and fetches the tail.
  std::vector<EventFrame> refused_output;
  bool sender_open = true;
  bool receiver_open = true;
};

// The most terminal output one queued frame gathers from consecutive output of its session.
inline constexpr size_t kMergedOutputBytes = 16384;

enum class SendOutcome { sent, full, closed };

class EventSender {
 public:
  explicit EventSender(std::shared_ptr<EventQueueCore> core) : core_(std::move(core)) {}
  EventSender(EventSender&&) noexcept = default;
  EventSender& operator=(EventSender&& other) noexcept;
  ~EventSender();

  // Queues a copy of `frame` unless the queue is full or its receiver has gone. Terminal output
  // that follows on from the last queued frame of its session is added to that frame instead.
  SendOutcome try_send(const EventFrame& frame);
  // Whether nothing is queued, refused output included.
  bool empty() const;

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

// A new queue of `capacity` frames and its two ends, ringing `doorbell` (if any).
std::pair<EventSender, EventReceiver> make_event_queue(
    size_t capacity, std::shared_ptr<Doorbell> doorbell = nullptr);

}  // namespace wexl
