#include "ui/app/input_queue.h"

namespace wexl::ui {

bool InputQueue::try_put(Request request) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || requests_.size() >= kSlots) return false;
    requests_.push_back(std::move(request));
  }
  put_.notify_one();
  return true;
}

InputQueue::Took InputQueue::take(Request& out, std::optional<TimePoint> deadline) {
  std::unique_lock lock(mu_);
  auto ready = [&] { return !requests_.empty() || closed_; };
  if (deadline) {
    if (!put_.wait_until(lock, *deadline, ready)) return Took::timed_out;
  } else {
    put_.wait(lock, ready);
  }
  if (requests_.empty()) return Took::closed;
  out = std::move(requests_.front());
  requests_.pop_front();
  return Took::request;
}

void InputQueue::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  put_.notify_all();
}

size_t InputQueue::size() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

}  // namespace wexl::ui
