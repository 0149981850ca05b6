#pragma once
// The three pipes of one running child, served from the calling thread: input written as the
// child takes it, both outputs read into bounded buffers as they arrive. Nothing of the call
// waits on a process the child left running: when this object lets go, an output pipe such a
// process still writes into goes to the leftover drain (read and dropped, one thread for the
// whole process), so the process keeps running; a pipe nobody writes into is closed.

#include <chrono>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "ssh/unique_fd.h"

namespace wexl::ssh::transport {

// The bytes kept of one output stream.
class Capture {
 public:
  Capture(size_t limit, bool stop_at_limit) : limit_(limit), stop_at_limit_(stop_at_limit) {}

  // Appends what fits under the limit, growing the buffer no further than the limit itself;
  // marks the overflow when `chunk` did not fit whole.
  void keep(std::string_view chunk);
  // Past a stopping limit: the stream is read no more.
  bool stopped() const { return overflowed_ && stop_at_limit_; }
  bool overflowed() const { return overflowed_; }
  std::string take() { return std::move(bytes_); }

 private:
  size_t limit_;        // the most bytes kept
  bool stop_at_limit_;  // past the limit the stream is no longer read, else read on and dropped
  std::string bytes_;
  bool overflowed_ = false;  // more than `limit_` bytes arrived
};

// Reads once from the non-blocking read end `pipe` into `buffer`: the bytes read, or 0 when none
// are there yet or when the pipe ended (end of file or an error), which closes `pipe`.
size_t read_ready(UniqueFd& pipe, std::span<char> buffer);

// One output pipe and what was kept of it.
struct OutputStream {
  UniqueFd pipe;  // the read end, non-blocking; closed at end of file, let go with the streams
  Capture capture;
};

class ChildStreams {
 public:
  // `input` is the write end of the child's standard input (or none) and `bytes` what to write
  // into it, borrowed until the call ends; the three ends must be non-blocking.
  ChildStreams(UniqueFd input, std::string_view bytes, OutputStream out, OutputStream err);
  // Whatever the outcome (a deadline, a failed poll), the pipes still open are let go.
  ~ChildStreams() { let_go(); }
  ChildStreams(const ChildStreams&) = delete;
  ChildStreams& operator=(const ChildStreams&) = delete;

  // Waits up to `wait` for a pipe to be ready or for `wake` (readable once the child has ended;
  // -1 for none) and serves the ready pipes once. An error is the errno of a failed poll.
  std::expected<void, int> serve(int wake, std::chrono::milliseconds wait);

  // For a child that has ended or was stopped: takes what its output pipes hold at this moment,
  // without waiting for more, and lets go of every pipe. What a process it left behind writes
  // later is not its output, and waiting for that process to close the pipe could take for ever.
  void finish();

  bool out_overflowed() const { return out_.capture.overflowed(); }
  std::string take_out() { return out_.capture.take(); }
  std::string take_err() { return err_.capture.take(); }

 private:
  void write_input();
  // Closes the input and hands each open output pipe to the leftover drain, which closes it at
  // once when no writer holds it.
  void let_go();
  // Reads once from `stream` into its capture; closes it at end of file or a read error.
  void read_once(OutputStream& stream);
  // Reads no more than the `available` bytes the pipe held when asked.
  void read_available(OutputStream& stream);

  UniqueFd input_;
  std::string_view pending_;  // input not written yet
  OutputStream out_;
  OutputStream err_;
  std::string chunk_;  // one read's worth, reused
};

}  // namespace wexl::ssh::transport
