#pragma once
// The parts of one pseudo-terminal session shared by its handle, its reader thread and its writer
// thread. Each of the three holds a reference; the master closes when the last lets go.

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

#include "daemon/pty/input_queue.h"
#include "daemon/pty/output_ring.h"
#include "daemon/pty/pty_reaper.h"
#include "daemon/sys/unique_fd.h"

namespace wexl {

// The session's exit code, written once by the reader thread before it reports the exit.
class ExitCodeCell {
 public:
  void set_once(int32_t code) {
    int64_t unset = kUnset;
    value_.compare_exchange_strong(unset, code);
  }
  std::optional<int32_t> get() const {
    int64_t value = value_.load();
    if (value == kUnset) return std::nullopt;
    return static_cast<int32_t>(value);
  }

 private:
  static constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
  std::atomic<int64_t> value_{kUnset};
};

struct PtyShared {
  static constexpr size_t kInputCapacity = 512;

  PtyShared(UniqueFd master_fd, ChildProcess process)
      : master(std::move(master_fd)), child(process) {}

  // Non-blocking; only read by the reader, only written through `input` (by the writer, or by a
  // sender while the writer holds nothing).
  UniqueFd master;
  InputQueue input{kInputCapacity};
  std::mutex output_mutex;  // guards output
  OutputRing output;
  // Once true the session is ending: the writer drops input, the reader winds up, and
  // write_bytes answers closed. No other data is handed over through it.
  std::atomic<bool> stop{false};
  ExitCodeCell exit_code;
  ChildSlot child;
};

}  // namespace wexl
