#pragma once
// A local pseudo-terminal session: one child process on the slave side of a terminal of its own,
// a reader thread that drains its output into a bounded ring and reports to a sink, and a writer
// thread that feeds it queued input. Dropping the handle stops the session.
//
// Threads: the reader ("wexl-pty-r-<session>") and the writer ("wexl-pty-w-<session>") use
// the session's shared parts and its sink, which they own a reference to, and nothing that
// process exit destroys except through them. They end once the session stops (the handle is
// dropped, the child is reaped, or the child ends). They are not joined by the handle: the
// owner of all sessions (the daemon's state at its shutdown, a test's fixture at teardown)
// stops every session and then calls join_session_threads().

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "daemon/pty/output_ring.h"
#include "daemon/pty/pty_error.h"
#include "daemon/pty/pty_reaper.h"
#include "daemon/pty/pty_sink.h"
#include "daemon/pty/pty_spawn.h"
#include "proto/ids.h"

namespace wexl {

struct PtyShared;

class PtyHandle {
 public:
  // Starts `spec` and both threads. `token` is repeated in every report to `sink`. With
  // `kill_on_drop` the child is killed when the handle is dropped; without it, it gets 2 s to
  // end by itself once the session stops.
  static std::expected<PtyHandle, PtyError> spawn(const SessionId& session_id, uint64_t token,
                                                  const PtySpawnSpec& spec, bool kill_on_drop,
                                                  std::shared_ptr<PtyEventSink> sink);

  PtyHandle(PtyHandle&& other) noexcept = default;
  PtyHandle& operator=(PtyHandle&& other) noexcept;
  PtyHandle(const PtyHandle&) = delete;
  PtyHandle& operator=(const PtyHandle&) = delete;
  ~PtyHandle();

  // Queues `bytes` as one input entry without blocking: closed once the session is stopping or
  // the writer is gone, queue_full while 512 entries wait.
  std::expected<void, PtyError> write_bytes(std::vector<uint8_t> bytes);
  // Sets the terminal size, each side at least 1. Does not look at whether the session stopped.
  std::expected<void, PtyError> resize(uint16_t cols, uint16_t rows);
  // The newest min(max_bytes, held) bytes of output and the stream offset just past them.
  OutputTail read_tail(uint64_t max_bytes) const;
  // The exit code once the reader has recorded it.
  std::optional<int32_t> exit_code() const;
  // Whether the session is ending (dropped, child gone, or input failed).
  bool stopped() const;

  uint64_t token() const { return token_; }
  // The child, for an owner that gives the session up: hand it to reap_child.
  ChildSlot& child_slot();

 private:
  PtyHandle(std::shared_ptr<PtyShared> shared, uint64_t token, bool kill_on_drop);
  void release();

  std::shared_ptr<PtyShared> shared_;
  uint64_t token_ = 0;
  bool kill_on_drop_ = false;
};

// Waits until the reader and writer of every session started so far have ended. Sessions must
// have been stopped first, or this waits for their children to end by themselves. Never called
// from a session's own thread.
void join_session_threads();

}  // namespace wexl
