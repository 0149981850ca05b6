#pragma once
// The bounded queue of input writes for one session: any thread may send without blocking, one
// writer thread receives. Closing the sending side lets the receiver drain and end; closing the
// receiving side makes later sends fail.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace wexl {

class InputQueue {
 public:
  enum class SendResult { ok, full, closed };

  explicit InputQueue(size_t capacity) : capacity_(capacity) {}

  // Queues `bytes` as one entry unless the queue is full or either side is closed.
  SendResult try_send(std::vector<uint8_t> bytes);
  // Waits for the next entry; nullopt once the sender is closed and nothing is left.
  std::optional<std::vector<uint8_t>> receive();
  void close_sender();
  void close_receiver();

 private:
  const size_t capacity_;
  std::mutex mutex_;  // guards entries_, sender_closed_, receiver_closed_
  std::condition_variable ready_;
  std::deque<std::vector<uint8_t>> entries_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

}  // namespace wexl
