/*
 * Implements the shared frame queue and its doorbell. Both ends share one EventQueueCore under its
 * mutex. The sender appends to frames, merging consecutive output and parking output that is
 * refused while the queue is full. The receiver takes from frames first and from parked output
 * after. Each end marks itself closed when destroyed, and each queued frame and the sender's close
 * notify the core's condition variable and ring the doorbell, so a receiver waiting on either
 * wakes.
 */
#include "daemon/state/event_queue.h"

#include <algorithm>

namespace wexl {

void Doorbell::ring() {
  {
    std::lock_guard lock(mutex_);
    ++rings_;
  }
  rung_.notify_all();
}

uint64_t Doorbell::rings() {
  std::lock_guard lock(mutex_);
  return rings_;
}

void Doorbell::wait_past(uint64_t seen) {
  std::unique_lock lock(mutex_);
  // The test is inequality, not greater-than: a caller that read rings() before checking its
  // queues wakes for any ring since then, so a frame that arrived between the check and the wait
  // is not missed.
  rung_.wait(lock, [&] { return rings_ != seen; });
}

EventSender& EventSender::operator=(EventSender&& other) noexcept {
  if (this != &other) {
    close();
    core_ = std::move(other.core_);
  }
  return *this;
}

EventSender::~EventSender() { close(); }

void EventSender::close() {
  // A moved-from sender has a null core, so closing it does nothing.
  if (!core_) return;
  {
    std::lock_guard lock(core_->mutex);
    core_->sender_open = false;
  }
  core_->changed.notify_all();
  if (core_->doorbell) core_->doorbell->ring();
  core_.reset();
}

namespace {

// Appends `output` to the last queued frame when that is the same session's output ending where
// this one begins, up to kMergedOutputBytes: a flood read in small pieces then takes a slot per
// 16 KiB instead of one per read, so the queue holds a stall's worth of output instead of a few
// milliseconds of it. The receiver was woken when that frame was queued and has not taken it
// yet, so nothing more needs waking.
bool merge_into_last(EventQueueCore& core, const daemon_event::PtyOutput& output) {
  if (core.frames.empty()) return false;
  auto* last = std::get_if<daemon_event::PtyOutput>(&core.frames.back().payload);
  if (!last || last->session_id != output.session_id) return false;
  // Example: a last frame ending at offset 100 and 20 new bytes ending at 120 merge. 20 bytes
  // ending at 130 leave a gap and get a frame of their own.
  if (last->end_offset + output.bytes.size() != output.end_offset) return false;
  if (last->bytes.size() + output.bytes.size() > kMergedOutputBytes) return false;
  last->bytes.insert(last->bytes.end(), output.bytes.begin(), output.bytes.end());
  last->end_offset = output.end_offset;
  return true;
}

}  // namespace

SendOutcome EventSender::try_send(const EventFrame& frame) {
  if (!core_) return SendOutcome::closed;
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->receiver_open) return SendOutcome::closed;
    const auto* output = std::get_if<daemon_event::PtyOutput>(&frame.payload);
    auto refused = core_->refused_output.end();
    if (output) {
      // Parked output holds at most one frame per session, so this finds that session's frame, if
      // any.
      refused = std::ranges::find_if(core_->refused_output, [&](const EventFrame& f) {
        return std::get<daemon_event::PtyOutput>(f.payload).session_id == output->session_id;
      });
    }
    if (output && refused == core_->refused_output.end() && merge_into_last(*core_, *output)) {
      return SendOutcome::sent;
    }
    // When the queue is full, a parked frame of this session is replaced by the newer one, other
    // output is parked, and any other frame is just refused. Each case returns full.
    if (core_->frames.size() >= core_->capacity) {
      if (refused != core_->refused_output.end()) {
        *refused = frame;
      } else if (output) {
        core_->refused_output.push_back(frame);
      }
      return SendOutcome::full;
    }
    // Erasing before the push keeps the stale parked frame from going out after newer output of
    // its session.
    if (refused != core_->refused_output.end()) core_->refused_output.erase(refused);
    core_->frames.push_back(frame);
  }
  core_->changed.notify_one();
  if (core_->doorbell) core_->doorbell->ring();
  return SendOutcome::sent;
}

bool EventSender::empty() const {
  if (!core_) return true;
  std::lock_guard lock(core_->mutex);
  return core_->frames.empty() && core_->refused_output.empty();
}

EventReceiver::~EventReceiver() {
  if (!core_) return;
  std::lock_guard lock(core_->mutex);
  core_->receiver_open = false;
  core_->frames.clear();
  core_->refused_output.clear();
}

ReceiveStatus EventReceiver::take_locked(EventFrame& out) {
  if (!core_->frames.empty()) {
    out = std::move(core_->frames.front());
    core_->frames.pop_front();
    return ReceiveStatus::frame;
  }
  // Parked output goes out only once frames has drained.
  if (!core_->refused_output.empty()) {
    out = std::move(core_->refused_output.front());
    core_->refused_output.erase(core_->refused_output.begin());
    return ReceiveStatus::frame;
  }
  // The result is disconnected only when both buffers are empty, so frames sent before the sender
  // closed are still delivered.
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
                            [&] {
    return !core_->frames.empty() || !core_->refused_output.empty() || !core_->sender_open;
  });
  return take_locked(out);
}

std::pair<EventSender, EventReceiver> make_event_queue(size_t capacity,
                                                       std::shared_ptr<Doorbell> doorbell) {
  auto core = std::make_shared<EventQueueCore>(capacity, std::move(doorbell));
  return {EventSender(core), EventReceiver(core)};
}

}  // namespace wexl
