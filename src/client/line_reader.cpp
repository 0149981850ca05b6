/*
 * Buffers socket reads in a heap array whose unread bytes lie between begin_ and end_. read_line
 * and discard_some consume from that window and call fill only when it is empty. fill always
 * restarts the window at the front of the array, so bytes are moved only when grow_buffer enlarges
 * it.
 */
#include "client/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wexl {

LineReader::LineReader(UniqueFd fd)
    : fd_(std::move(fd)), buffer_(std::make_unique<char[]>(kBufferBytes)) {}

std::expected<size_t, int> LineReader::fill() {
  begin_ = end_ = 0;
  while (true) {
    // Reads up to capacity_, which grow_buffer may have raised above the initial 8192.
    ssize_t n = ::read(fd_.get(), buffer_.get(), capacity_);
    if (n >= 0) {
      end_ = static_cast<size_t>(n);
      return end_;
    }
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<size_t, int> LineReader::read_line(std::string& line, size_t max_bytes) {
  line.clear();
  // The loop can stop at the ceiling in the middle of a line; the rest of that line stays buffered
  // for the next call.
  while (line.size() < max_bytes) {
    if (begin_ == end_) {
      auto filled = fill();
      if (!filled) return std::unexpected(filled.error());
      if (*filled == 0) break;
    }
    size_t room = max_bytes - line.size();
    size_t available = std::min(end_ - begin_, room);
    const char* start = buffer_.get() + begin_;
    const void* newline = std::memchr(start, '\n', available);
    // With max_bytes 10 and 15 buffered bytes whose newline is at offset 12, only 10 bytes are
    // searched and taken, so the line reaches the ceiling without its newline.
    size_t take =
        newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) + 1 : available;
    line.append(start, take);
    begin_ += take;
    if (newline) break;
  }
  return line.size();
}

void LineReader::grow_buffer(size_t bytes) {
  if (bytes <= capacity_) return;
  auto grown = std::make_unique<char[]>(bytes);
  // The unread bytes are moved to the front of the new array so that begin_ and end_ stay valid.
  std::memcpy(grown.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  buffer_ = std::move(grown);
  capacity_ = bytes;
}

std::expected<size_t, int> LineReader::discard_some(size_t max_bytes) {
  if (begin_ == end_) {
    auto filled = fill();
    if (!filled) return std::unexpected(filled.error());
    if (*filled == 0) return 0;
  }
  size_t take = std::min(end_ - begin_, max_bytes);
  begin_ += take;
  return take;
}

}  // namespace wexl
