/*
 * Wraps the POSIX calls for Unix stream sockets: connecting, listening, accepting, duplicating,
 * reading the peer's user id, and setting time-outs and buffer size. Each socket created or
 * accepted here is close-on-exec and, where the platform has SO_NOSIGPIPE, is set not to raise
 * SIGPIPE. Errors come back as an OsError built from errno. connect and accept retry calls that a
 * signal interrupted.
 */
#include "client/unix_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "proto/text.h"

namespace wexl::unix_socket {
namespace {

std::expected<sockaddr_un, OsError> address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // sun_path must also hold the terminating NUL, so a path of exactly sizeof(sun_path) bytes is
  // refused; on Linux, where sun_path has 108 bytes, the longest accepted path has 107.
  if (text.size() >= sizeof(addr.sun_path)) {
    return std::unexpected(os_error(std::errc::filename_too_long,
                                    "socket path is too long: " + wexl::text::excerpt(text)));
  }
  // The copy includes the NUL, which the size check above left room for.
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

// Only where the socket calls cannot set the flag themselves.
[[maybe_unused]] bool set_cloexec(int fd) { return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

// A socket whose sends never raise SIGPIPE where the send flag for that is missing.
void set_no_sigpipe([[maybe_unused]] int fd) {
#ifdef SO_NOSIGPIPE
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
}

std::expected<UniqueFd, OsError> new_stream_socket() {
#ifdef SOCK_CLOEXEC
  // Setting close-on-exec in the same call leaves no moment in which a concurrent fork and exec
  // could inherit the descriptor.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::unexpected(os_error(errno));
#else
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (!fd.valid() || !set_cloexec(fd.get())) return std::unexpected(os_error(errno));
#endif
  // The result of setting SO_NOSIGPIPE is not checked.
  set_no_sigpipe(fd.get());
  return fd;
}

std::expected<void, OsError> set_timeout(int fd, int option,
                                         std::optional<std::chrono::milliseconds> timeout) {
  timeval tv{};
  if (timeout) {
    auto ms = timeout->count();
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    // 1500 ms becomes 1 s and 500000 µs; an empty timeout leaves the timeval at zero, which clears
    // the time-out.
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  }
  if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv)) != 0) {
    return std::unexpected(os_error(errno));
  }
  return {};
}

}  // namespace

std::expected<UniqueFd, OsError> connect(const std::filesystem::path& path) {
  auto addr = address_of(path);
  if (!addr) return std::unexpected(addr.error());
  auto fd = new_stream_socket();
  if (!fd) return fd;
  // A connect interrupted by a signal is retried; any other errno, such as a missing socket file
  // or nobody listening, is returned.
  while (::connect(fd->get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0) {
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
  return fd;
}

std::expected<UniqueFd, OsError> listen(const std::filesystem::path& path, int backlog) {
  auto addr = address_of(path);
  if (!addr) return std::unexpected(addr.error());
  auto fd = new_stream_socket();
  if (!fd) return fd;
  // bind fails when a file already exists at the path; nothing here removes an old socket file
  // first.
  if (::bind(fd->get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0 ||
      ::listen(fd->get(), backlog) != 0) {
    return std::unexpected(os_error(errno));
  }
  return fd;
}

std::expected<UniqueFd, OsError> accept(int listener) {
  while (true) {
#ifdef __linux__
    // On Linux accept4 sets close-on-exec in the same call. Elsewhere it is set after accept, and
    // the result of that call is not checked.
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#else
    int fd = ::accept(listener, nullptr, nullptr);
#endif
    if (fd >= 0) {
      UniqueFd accepted(fd);
#ifndef __linux__
      set_cloexec(fd);
#endif
      set_no_sigpipe(fd);
      return accepted;
    }
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
}

std::expected<UniqueFd, OsError> duplicate(int fd) {
  // F_DUPFD_CLOEXEC makes the copy close-on-exec; both descriptors refer to the same open socket.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(os_error(errno));
  return UniqueFd(copy);
}

std::expected<uid_t, OsError> peer_uid(int fd) {
#ifdef SO_PEERCRED
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    return std::unexpected(os_error(errno));
  }
  return cred.uid;
#else
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(fd, &uid, &gid) != 0) return std::unexpected(os_error(errno));
  return uid;
#endif
}

std::expected<void, OsError> set_send_timeout(int fd,
                                              std::optional<std::chrono::milliseconds> timeout) {
  return set_timeout(fd, SO_SNDTIMEO, timeout);
}

std::expected<void, OsError> set_receive_timeout(int fd,
                                                 std::optional<std::chrono::milliseconds> timeout) {
  return set_timeout(fd, SO_RCVTIMEO, timeout);
}

std::expected<void, OsError> set_send_buffer(int fd, int bytes) {
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0) {
    return std::unexpected(os_error(errno));
  }
  return {};
}

}  // namespace wexl::unix_socket
