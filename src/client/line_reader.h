#pragma once
// A buffered reader of newline-ended lines over a socket it owns, with a ceiling on the length
// of one line so that a peer cannot make the reader hold more than that.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "daemon/sys/unique_fd.h"
#include "proto/frame_io.h"

namespace wexl {

class LineReader {
 public:
  static constexpr size_t kBufferBytes = 8192;

  explicit LineReader(UniqueFd fd);

  // Replaces `line` with the bytes up to and including the next newline, reading at most
  // `max_bytes`. The line lacks its newline when the peer closed after it or when the ceiling
  // was reached. Returns the count of bytes read (0 at end of input) or the errno of a failed
  // read; interrupted reads are retried.
  std::expected<size_t, int> read_line(std::string& line, size_t max_bytes);

  // Takes up to `max_bytes` (buffered bytes first, else one read of the socket) and discards
  // them. Returns the count, 0 at end of input, or the errno of a failed read.
  std::expected<size_t, int> discard_some(size_t max_bytes);

  int fd() const { return fd_.get(); }

  // Reads up to `bytes` at a time from now on (never fewer than before); buffered bytes stay.
  void grow_buffer(size_t bytes);

 private:
  // Refills an empty buffer with one read.
  std::expected<size_t, int> fill();

  UniqueFd fd_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = kBufferBytes;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace wexl
