#pragma once
// How a pseudo-terminal session reports to its owner: every chunk of output, a needs_input mark
// when the child rings the bell, and the exit code once. The daemon implements it per session;
// tests and the benchmark implement their own.

#include <cstdint>
#include <vector>

#include "proto/ids.h"
#include "proto/model_session.h"

namespace wexl {

// One read of local output: the bytes exactly as read (1 to 8192) and the stream offset just
// past them.
struct PtyOutputChunk {
  SessionId session_id;
  uint64_t token = 0;
  std::vector<uint8_t> bytes;
  uint64_t end_offset = 0;
};

// Called only from the session's reader thread, never with a lock of the session held. Every
// report carries the PTY token chosen at spawn so a sink can ignore a replaced handle.
class PtyEventSink {
 public:
  virtual ~PtyEventSink() = default;
  // Once per read that returned bytes, after they are in the output ring.
  virtual void on_output(PtyOutputChunk chunk) = 0;
  // needs_input when a chunk holds a bell, just before that chunk's on_output.
  virtual void on_attention(const SessionId& session_id, uint64_t token, AttentionState state) = 0;
  // Once, as the reader thread's last act.
  virtual void on_exit(const SessionId& session_id, uint64_t token, int32_t exit_code) = 0;
};

}  // namespace wexl
