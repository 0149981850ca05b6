#pragma once
// Test helpers for pseudo-terminal sessions: a sink that records every report, and probes of the
// test process's descriptors, threads and children through /proc.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/pty/pty_sink.h"

namespace wexl::testing {

// One report as the sink saw it, in order.
struct SinkEvent {
  enum class Kind { output, attention, exit };
  Kind kind;
  uint64_t token = 0;
  std::vector<uint8_t> bytes;  // output
  uint64_t end_offset = 0;     // output
  AttentionState attention = AttentionState::idle;
  int32_t exit_code = 0;
  std::chrono::steady_clock::time_point at;
};

class RecordingSink : public PtyEventSink {
 public:
  void on_output(PtyOutputChunk chunk) override;
  void on_attention(const SessionId& session_id, uint64_t token, AttentionState state) override;
  void on_exit(const SessionId& session_id, uint64_t token, int32_t exit_code) override;

  // Waits until the output so far contains `needle`.
  bool wait_for_output(const std::string& needle,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits for on_exit and returns its code.
  std::optional<int32_t> wait_for_exit(
      std::chrono::milliseconds timeout = std::chrono::seconds(60));

  std::string output() const;
  std::vector<SinkEvent> events() const;
  std::optional<std::chrono::steady_clock::time_point> exit_time() const;

 private:
  mutable std::mutex mutex_;  // guards events_, output_, exit_count_
  std::condition_variable changed_;
  std::vector<SinkEvent> events_;
  std::string output_;
  int exit_count_ = 0;
};

// Polls `predicate` every 10 ms until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& predicate,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Open descriptors of this process.
int open_fd_count();
// Threads of this process other than the process-wide reaper.
int thread_count_without_reaper();
// Threads of this process whose name starts with `prefix`.
int threads_named(std::string_view prefix);
// Reader and writer threads of pseudo-terminal sessions ("wexl-pty-r-...", "wexl-pty-w-...").
int session_thread_count();
// Children of this process, zombies included.
std::vector<pid_t> child_pids();
// Whether `pid` exists (as a zombie too).
bool process_exists(pid_t pid);
// The one-letter state of `pid` ('Z' for a zombie), or 0 when it does not exist.
char process_state(pid_t pid);

}  // namespace wexl::testing
