/*
 * A mutex-guarded deque of byte entries with a condition variable. Senders either write directly
 * or push an entry; the single receiver waits on ready_. writing_ covers the span from receive
 * handing out an entry to the receiver's next call.
 */
#include "daemon/pty/input_queue.h"

#include <algorithm>

namespace wexl {

InputQueue::SendResult InputQueue::try_send(std::vector<uint8_t> bytes) {
  return try_send(std::move(bytes), WriteNow());
}

InputQueue::SendResult InputQueue::try_send(std::vector<uint8_t> bytes,
                                            const WriteNow& write_now) {
  {
    std::lock_guard lock(mutex_);
    if (sender_closed_ || receiver_closed_) return SendResult::closed;
    // A direct write only when nothing is queued or held keeps new bytes from overtaking earlier
    // input. Empty input skips this and is queued. Example: write_now takes 3 of 10 bytes, and the
    // other 7 are queued even when the queue is at capacity.
    if (write_now && entries_.empty() && !writing_ && !bytes.empty()) {
      size_t written = std::min(write_now(bytes), bytes.size());
      if (written == bytes.size()) return SendResult::ok;
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(written));
    } else if (entries_.size() >= capacity_) {
      return SendResult::full;
    }
    entries_.push_back(std::move(bytes));
  }
  ready_.notify_one();
  return SendResult::ok;
}

std::optional<std::vector<uint8_t>> InputQueue::receive() {
  std::unique_lock lock(mutex_);
  // Calling receive again means the previous entry is done, so writing_ is cleared before waiting.
  writing_ = false;
  ready_.wait(lock, [&] { return !entries_.empty() || sender_closed_; });
  if (entries_.empty()) return std::nullopt;
  std::vector<uint8_t> entry = std::move(entries_.front());
  entries_.pop_front();
  writing_ = true;
  return entry;
}

void InputQueue::close_sender() {
  {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
  }
  ready_.notify_all();
}

void InputQueue::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_closed_ = true;
  // Queued input is dropped, because nothing will write it any more.
  entries_.clear();
}

}  // namespace wexl
