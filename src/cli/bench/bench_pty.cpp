/*
 * Measures keyboard-to-echo latency against a local cat running on a pseudo-terminal. The
 * session's sink pushes each output chunk into a ChunkChannel from the reader thread. The
 * measuring thread writes a numbered marker line, then pulls chunks in short slices, applies each
 * one to a terminal model and stops once the marker appears in the collected text. A warm-up line
 * is written and awaited before sampling. A guard hands the child to the reaper on every return
 * path.
 */
#include "cli/bench/bench_pty.h"

#include <fmt/format.h>

#include <string>

#include "cli/bench/bench.h"
#include "cli/bench/bench_local.h"
#include "proto/ids.h"
#include "proto/utf8.h"
#include "term/terminal.h"

namespace wexl::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kEchoSlice = std::chrono::milliseconds(50);

// Every pseudo-terminal failure of the benchmark is an io error with the session's own text.
StructuredError pty_failure(const PtyError& error) {
  return make_error(ErrorCode::io, pty_error_text(error), true);
}

// The terminal model a window pane would feed, guarded for the one thread that feeds it.
struct GuardedTerminal {
  std::mutex mutex;  // guards terminal and parser
  term::Terminal terminal{80, 24};
  term::Parser parser;

  void apply(const std::vector<uint8_t>& chunk) {
    std::lock_guard lock(mutex);
    parser.advance(terminal, std::span<const uint8_t>(chunk));
    volatile size_t cells = walk_visible_cells(terminal);
    (void)cells;
  }
};

// Stops the session whenever the phase ends: its child goes to the reaper.
struct StopOnExit {
  PtyHandle& session;
  ~StopOnExit() { reap_child(session.child_slot()); }
};

}  // namespace

void ChunkChannel::send(std::vector<uint8_t> chunk) {
  {
    std::lock_guard lock(mutex_);
    chunks_.push_back(std::move(chunk));
  }
  // The notify comes after the lock is released, so the woken receiver does not block straight
  // away on the mutex.
  arrived_.notify_one();
}

std::optional<std::vector<uint8_t>> ChunkChannel::receive_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate form survives spurious wake-ups and returns at once when chunks are already
  // waiting; false means the timeout passed with the queue still empty.
  if (!arrived_.wait_for(lock, timeout, [&] { return !chunks_.empty(); })) return std::nullopt;
  std::vector<uint8_t> chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return chunk;
}

void ChunkChannel::drain() {
  std::lock_guard lock(mutex_);
  chunks_.clear();
}

void BenchPtySink::on_output(PtyOutputChunk chunk) { channel_->send(std::move(chunk.bytes)); }

std::expected<PtySamples, StructuredError> sample_pty_echo(PtyHandle& session,
                                                           ChunkChannel& channel, uint64_t count) {
  GuardedTerminal grid;
  PtySamples samples;
  samples.input_ms.reserve(count);
  samples.echo_ms.reserve(count);
  for (uint64_t c = 0; c < count; ++c) {
    // Markers are zero-padded to three digits, as in "M007X", and each sample's marker is
    // distinct. Because every marker is bounded by M and X, one marker never matches inside
    // another.
    std::string marker = fmt::format("M{:03}X", c);
    std::string line = marker + "\n";
    // Output left over from the warm-up or the previous sample is dropped, so it cannot be counted
    // as this sample's echo.
    channel.drain();

    auto t0 = Clock::now();
    auto written = session.write_bytes(std::vector<uint8_t>(line.begin(), line.end()));
    // The input time is recorded before the write result is checked, so a failed write still adds
    // a sample before the error return.
    samples.input_ms.push_back(elapsed_ms(t0, Clock::now()));
    if (!written) return std::unexpected(pty_failure(written.error()));

    auto deadline = Clock::now() + kEchoLimit;
    std::string collected;
    for (;;) {
      if (Clock::now() >= deadline) {
        return std::unexpected(make_error(
            ErrorCode::io, fmt::format("PTY echo of marker {} not seen within 2 s", marker), true));
      }
      // Waiting in 50 ms slices lets the 2 s deadline be rechecked even when no output arrives.
      auto chunk = channel.receive_for(kEchoSlice);
      if (!chunk) continue;
      grid.apply(*chunk);
      // Text is accumulated across chunks because the marker can be split between two reads. The
      // echo time includes applying every chunk to the grid.
      collected += to_valid_utf8(
          std::string_view(reinterpret_cast<const char*>(chunk->data()), chunk->size()));
      if (collected.find(marker) != std::string::npos) break;
    }
    samples.echo_ms.push_back(elapsed_ms(t0, Clock::now()));
  }
  return samples;
}

std::expected<PtySamples, StructuredError> measure_local_pty(uint64_t count) {
  auto channel = std::make_shared<ChunkChannel>();
  // cat copies its input back and the pseudo-terminal echoes typed input, so the marker reaches
  // the output stream.
  PtySpawnSpec spec{.program = "/bin/cat", .args = {}, .cwd = "/tmp", .cols = 80, .rows = 24};
  auto session = PtyHandle::spawn(SessionId::generate(), 1, spec, /*kill_on_drop=*/true,
                                  std::make_shared<BenchPtySink>(channel));
  if (!session) return std::unexpected(pty_failure(session.error()));
  // The guard is declared right after a successful spawn, so every later return stops the child.
  StopOnExit stop{*session};

  // The warm-up absorbs start-up cost so that it does not land in the first sample; any of its
  // output still waiting is drained by that sample.
  std::string warm_up = "W\n";
  if (auto written = session->write_bytes(std::vector<uint8_t>(warm_up.begin(), warm_up.end()));
      !written) {
    return std::unexpected(pty_failure(written.error()));
  }
  (void)channel->receive_for(kEchoLimit);  // a silent warm-up is no error
  return sample_pty_echo(*session, *channel, count);
}

}  // namespace wexl::cli
