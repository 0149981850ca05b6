#pragma once
// The bounded queue of input writes for one session: any thread may send without blocking, one
// writer thread receives. Closing the sending side lets the receiver drain and end; closing the
// receiving side makes later sends fail.
//
// A send that finds nothing queued and nothing being written may write at once on the sending
// thread: a keystroke then reaches the terminal without waking the writer thread, one scheduling
// delay less on the way to its echo. Order holds because that write happens under the queue's
// lock and only while the writer holds no entry; whatever it could not write is queued.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace wexl {

class InputQueue {
 public:
  enum class SendResult { ok, full, closed };

  explicit InputQueue(size_t capacity) : capacity_(capacity) {}

  // Writes without waiting; answers how many bytes it took (0 when it took none).
  using WriteNow = std::function<size_t(std::span<const uint8_t>)>;

  // Queues `bytes` as one entry unless the queue is full or either side is closed.
  SendResult try_send(std::vector<uint8_t> bytes);
  // Hands `bytes` to `write_now` (when given) first when nothing is queued or being written,
  // and queues what it did not take as one entry; otherwise the same as try_send.
  SendResult try_send(std::vector<uint8_t> bytes, const WriteNow& write_now);
  // Waits for the next entry; nullopt once the sender is closed and nothing is left. The entry
  // counts as being written until the receiver asks for the next one.
  std::optional<std::vector<uint8_t>> receive();
  void close_sender();
  void close_receiver();

 private:
  const size_t capacity_;
  std::mutex mutex_;  // guards entries_, writing_, sender_closed_, receiver_closed_
  std::condition_variable ready_;
  std::deque<std::vector<uint8_t>> entries_;
  bool writing_ = false;  // the receiver holds an entry it may not have written yet
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

}  // namespace wexl
