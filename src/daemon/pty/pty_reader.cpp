/*
 * Runs one session's reader thread. A poll loop on the non-blocking master drains each readable
 * burst into the shared output ring and the sink. It checks the child on every idle poll, and at
 * most every 100 ms while output keeps arriving. The loop stops on stop, end of stream, hang-up or
 * a child that is gone. finish then takes the child out of the shared slot, settles the exit code,
 * stores it once and reports on_exit.
 */
#include "daemon/pty/pty_reader.h"

#include <poll.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <span>
#include <thread>

#include "daemon/pty/bell_scanner.h"

namespace wexl {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPollMs = 100;
constexpr milliseconds kChildCheckInterval{100};
constexpr milliseconds kExitGrace{2000};
constexpr milliseconds kMaxWaitDelay{50};
// poll reports POLLHUP, POLLERR and POLLNVAL even though only POLLIN is requested, so any of them
// also leads to a drain.
constexpr short kReadyEvents = POLLIN | POLLHUP | POLLERR | POLLNVAL;
constexpr short kHangupEvents = POLLHUP | POLLERR | POLLNVAL;

// Whether the child has ended, without waiting; a known status is kept with the child.
bool child_has_exited(ChildSlot& slot) {
  // The lock is needed because reap_child may empty the slot from another thread at the same time.
  std::lock_guard lock(slot.mutex);
  // An empty slot means reap_child took the child and owns waiting for it; the loop then ends
  // through hang-up or stop instead.
  if (!slot.child) return false;
  if (slot.child->status) return true;
  int status = 0;
  // WNOHANG yields 0 while the child runs and -1 on error, and both count as not exited. The
  // status is stored so the pid is never waited for again.
  if (::waitpid(slot.child->pid, &status, WNOHANG) != slot.child->pid) return false;
  slot.child->status = status;
  return true;
}

enum class DrainResult { would_block, end };

class Reader {
 public:
  explicit Reader(PtyReaderArgs args) : args_(std::move(args)), shared_(*args_.shared) {}

  void run() {
    loop();
    finish();
  }

 private:
  void loop() {
    const int fd = shared_.master.get();
    auto last_check = Clock::now();
    for (;;) {
      if (shared_.stop.load(std::memory_order_relaxed)) return;
      pollfd readable{fd, POLLIN, 0};
      int ready = ::poll(&readable, 1, kPollMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        // Any other poll failure skips the remaining reads and goes straight to finish.
        return;
      }
      const short events = ready > 0 ? readable.revents : 0;
      const bool has_ready = (events & kReadyEvents) != 0;
      bool exited = false;
      auto now = Clock::now();
      // Example: data ready 30 ms after the last check skips the child check and only drains. A
      // poll timeout (ready 0), or 100 ms since the last check, always checks the child.
      if (ready > 0 && (now < last_check || now - last_check < kChildCheckInterval)) {
        if (!has_ready) continue;
      } else {
        last_check = now;
        exited = child_has_exited(shared_.child);
        if (!has_ready && !exited) continue;
      }
      // Drain runs even when only `exited` is set, so output the child wrote just before ending is
      // still delivered.
      if (drain(fd) == DrainResult::end) return;
      // Nothing left to read: a hang-up or a child that is gone ends the session, even when a
      // background process still holds the terminal open.
      if ((events & kHangupEvents) != 0 || exited) return;
    }
  }

  DrainResult drain(int fd) {
    for (;;) {
      // The master is non-blocking, so an empty terminal gives EAGAIN rather than blocking here.
      ssize_t n = ::read(fd, buffer_.data(), buffer_.size());
      if (n > 0) {
        deliver(std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(n)));
        // A child whose output never pauses must not hold off a stop.
        if (shared_.stop.load(std::memory_order_relaxed)) return DrainResult::end;
      } else if (n == 0) {
        return DrainResult::end;
      } else if (errno == EINTR) {
        continue;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return DrainResult::would_block;
      } else {
        // Linux answers EIO once the slave side is closed: the end of the stream.
        return DrainResult::end;
      }
    }
  }

  void deliver(std::span<const uint8_t> bytes) {
    uint64_t end_offset;
    {
      // The end offset is taken under the lock, so chunk offsets rise in append order, and the
      // bytes are in the ring before any sink call.
      std::lock_guard lock(shared_.output_mutex);
      end_offset = shared_.output.append(bytes);
    }
    if (scanner_.scan(bytes)) {
      args_.sink->on_attention(args_.session_id, args_.token, AttentionState::needs_input);
    }
    args_.sink->on_output(PtyOutputChunk{args_.session_id, args_.token,
                                         std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                         end_offset});
  }

  void finish() {
    // Setting stop first makes the writer drop input before the exit is reported.
    shared_.stop.store(true, std::memory_order_relaxed);
    std::optional<ChildProcess> child;
    std::optional<int32_t> code_when_reaped;
    {
      std::lock_guard lock(shared_.child.mutex);
      // Taking the child out makes this thread responsible for waiting for it, so the slot's
      // destructor no longer hands it to the reaper.
      child = std::move(shared_.child.child);
      shared_.child.child.reset();
      code_when_reaped = shared_.child.code_when_reaped;
    }
    int32_t code;
    if (!child) {
      // Example: reap_child took a running child and stored 137; with no stored code at all the
      // result is also 128 + 9 = 137.
      code = code_when_reaped.value_or(128 + SIGKILL);
    } else if (child->status) {
      code = exit_code_of_status(*child->status);
    } else {
      code = wait_or_kill(child->pid);
    }
    shared_.exit_code.set_once(code);
    spdlog::debug("pty session {} ended with exit code {}", args_.session_id.str(), code);
    args_.sink->on_exit(args_.session_id, args_.token, code);
  }

  // Gives a child that is still running 2 s to end by itself, then kills it.
  static int32_t wait_or_kill(pid_t pid) {
    // The polling delay doubles 1, 2, 4, …, 32 ms, then stays at 50 ms until the 2 s deadline.
    const auto deadline = Clock::now() + kExitGrace;
    milliseconds delay{1};
    for (;;) {
      int status = 0;
      pid_t got = ::waitpid(pid, &status, WNOHANG);
      if (got == pid) return exit_code_of_status(status);
      // A waitpid error other than EINTR stops the waiting and falls through to the kill.
      if (got < 0 && errno != EINTR) break;
      if (got == 0 && Clock::now() >= deadline) break;
      std::this_thread::sleep_for(delay);
      delay = std::min(delay * 2, kMaxWaitDelay);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // If the final wait fails, the reported code is 1.
    return got == pid ? exit_code_of_status(status) : 1;
  }

  PtyReaderArgs args_;
  PtyShared& shared_;
  // Each read takes at most 8192 bytes, which bounds every chunk.
  std::array<uint8_t, 8192> buffer_{};
  BellScanner scanner_;
};

}  // namespace

void run_pty_reader(PtyReaderArgs args) { Reader(std::move(args)).run(); }

}  // namespace wexl
