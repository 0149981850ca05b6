#pragma once
// The pseudo-terminal phase of the benchmark: a local `cat` session whose output crosses from
// its reader thread to the measuring thread through an unbounded channel, and the timing of one
// input line from hand-over to its echo in a terminal grid.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "daemon/pty/pty.h"
#include "daemon/pty/pty_sink.h"
#include "proto/error.h"

namespace wexl::cli {

// Chunks of output bytes, sent by any thread and taken by one receiver.
class ChunkChannel {
 public:
  void send(std::vector<uint8_t> chunk);
  // The next chunk, waiting at most `timeout`; none when nothing arrived in time.
  std::optional<std::vector<uint8_t>> receive_for(std::chrono::milliseconds timeout);
  // Drops every chunk already waiting.
  void drain();

 private:
  std::mutex mutex_;  // guards chunks_
  std::condition_variable arrived_;
  std::deque<std::vector<uint8_t>> chunks_;
};

// Forwards each output chunk into the channel; attention and exit reports are ignored.
class BenchPtySink : public PtyEventSink {
 public:
  explicit BenchPtySink(std::shared_ptr<ChunkChannel> channel) : channel_(std::move(channel)) {}
  void on_output(PtyOutputChunk chunk) override;
  void on_attention(const SessionId&, uint64_t, AttentionState) override {}
  void on_exit(const SessionId&, uint64_t, int32_t) override {}

 private:
  std::shared_ptr<ChunkChannel> channel_;
};

struct PtySamples {
  std::vector<double> input_ms;  // hand-over of the line to the input queue
  std::vector<double> echo_ms;   // hand-over until the echo is in the grid
};

// How long one sample waits for its echo.
inline constexpr std::chrono::seconds kEchoLimit{2};

// Writes `count` marker lines to `session` and times each until its echo, read from `channel`,
// has been applied to an 80x24 terminal model. The session must already be warmed up.
std::expected<PtySamples, StructuredError> sample_pty_echo(PtyHandle& session,
                                                           ChunkChannel& channel, uint64_t count);

// Spawns /bin/cat on a new pseudo-terminal, warms it up, samples it and stops it.
std::expected<PtySamples, StructuredError> measure_local_pty(uint64_t count);

}  // namespace wexl::cli
