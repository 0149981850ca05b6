/*
 * Implements a bounded queue whose two ends share one EventQueueCore: the sender appends copies
 * under the mutex and wakes the receiver, which takes frames from the front. Each end's teardown
 * clears its own open flag under the mutex, which is how the other end learns it has gone.
 */
#include "daemon/event_queue.h"

namespace wexl {

EventSender& EventSender::operator=(EventSender&& other) noexcept {
  if (this != &other) {
    // Closing first releases the old queue, so its receiver sees this sender gone.
    close();
    core_ = std::move(other.core_);
  }
  return *this;
}

EventSender::~EventSender() { close(); }

void EventSender::close() {
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    core_->sender_open = false;
  }
  core_->changed.notify_all();
  core_.reset();
}

SendOutcome EventSender::try_send(const EventFrame& frame) {
  if (!core_) return SendOutcome::closed;
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->receiver_open) return SendOutcome::closed;
    // With capacity 2 and two frames waiting, a third send returns full.
    if (core_->frames.size() >= core_->capacity) return SendOutcome::full;
    core_->frames.push_back(frame);
  }
  core_->changed.notify_one();
  return SendOutcome::sent;
}

EventReceiver::~EventReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  core_->receiver_open = false;
  core_->frames.clear();
}

ReceiveStatus EventReceiver::take_locked(EventFrame& out) {
  if (!core_->frames.empty()) {
    out = std::move(core_->frames.front());
    core_->frames.pop_front();
    return ReceiveStatus::frame;
  }
  // Frames queued before the sender closed are still delivered; disconnected comes only when none
  // remain.
  return core_->sender_open ? ReceiveStatus::empty : ReceiveStatus::disconnected;
}

ReceiveStatus EventReceiver::try_receive(EventFrame& out) {
  std::lock_guard lock(core_->mutex);
  return take_locked(out);
}

ReceiveStatus EventReceiver::receive_until(EventFrame& out,
                                           std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(core_->mutex);
  core_->changed.wait_until(lock, deadline,
                            [&] { return !core_->frames.empty() || !core_->sender_open; });
  return take_locked(out);
}

std::pair<EventSender, EventReceiver> make_event_queue(size_t capacity) {
  auto core = std::make_shared<EventQueueCore>(capacity);
  return {EventSender(core), EventReceiver(core)};
}

}  // namespace wexl
