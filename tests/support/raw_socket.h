#pragma once
// A raw client of a Unix stream socket for wire tests: send exact bytes, read answer lines
// under a deadline, and tell whether the peer closed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wexl::testing {

class RawSocket {
 public:
  // Connects to `path`; valid() is false when that failed.
  explicit RawSocket(const std::filesystem::path& path);
  // Takes over a connected descriptor.
  explicit RawSocket(int fd) : fd_(fd) {}
  ~RawSocket();
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Sends all of `bytes`; false when the peer refused them.
  bool send(std::string_view bytes);
  // Ends the sending side.
  void shutdown_write();
  // The next line without its newline, or none when the peer closed first or nothing came
  // within `timeout_ms`.
  std::optional<std::string> read_line(int timeout_ms = 5000);
  // True when the peer closes (after any bytes still unread, which are discarded) within
  // `timeout_ms`.
  bool closed_by_peer(int timeout_ms = 5000);

 private:
  // Reads what is available within the deadline into buffer_; false on end of input/timeout.
  bool fill(int timeout_ms);

  int fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace wexl::testing
