#include "daemon/pty/input_queue.h"

namespace wexl {

InputQueue::SendResult InputQueue::try_send(std::vector<uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    if (sender_closed_ || receiver_closed_) return SendResult::closed;
    if (entries_.size() >= capacity_) return SendResult::full;
    entries_.push_back(std::move(bytes));
  }
  ready_.notify_one();
  return SendResult::ok;
}

std::optional<std::vector<uint8_t>> InputQueue::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !entries_.empty() || sender_closed_; });
  if (entries_.empty()) return std::nullopt;
  std::vector<uint8_t> entry = std::move(entries_.front());
  entries_.pop_front();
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
  entries_.clear();
}

}  // namespace wexl
