/*
 * Sends one frame line through a replaceable send function, looping until every byte is taken or a
 * send fails.
 */
#include "proto/frame_io.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wexl {

ssize_t send_no_sigpipe(int fd, const void* data, size_t size) {
#ifdef MSG_NOSIGNAL
  return ::send(fd, data, size, MSG_NOSIGNAL);
#else
  // Where the flag is missing (macOS) the socket carries SO_NOSIGPIPE instead.
  return ::send(fd, data, size, 0);
#endif
}

std::expected<void, StructuredError> send_line(int fd, std::string_view line, const SendFn& send) {
  constexpr size_t kMaxChunk = 2147483647;
  size_t sent = 0;
  while (sent < line.size()) {
    // Each call is capped at 2^31-1 bytes, so the requested size stays within the range of
    // ssize_t.
    size_t chunk = std::min(line.size() - sent, kMaxChunk);
    ssize_t n = send(fd, line.data() + sent, chunk);
    if (n < 0) {
      // An interrupted send took nothing, so the same chunk is sent again.
      if (errno == EINTR) continue;
      return std::unexpected(make_error(ErrorCode::io, std::strerror(errno), true));
    }
    // A send that takes nothing is treated as a failure, because the loop would otherwise never
    // end.
    if (n == 0) {
      return std::unexpected(make_error(ErrorCode::io, "failed to write whole buffer", true));
    }
    sent += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace wexl
