/*
 * Wraps the pseudo-terminal, pipe, descriptor, environment and thread-name calls whose form
 * differs between Linux and macOS, choosing the form at compile time. On Linux the close-on-exec
 * and non-blocking flags are given when a descriptor is created. On macOS they are set by fcntl
 * right after, through set_cloexec. Every failure comes back as an errno value.
 */
#include "daemon/sys/pty_platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if defined(__APPLE__)
#include <crt_externs.h>
#else
extern char** environ;
#endif

namespace wexl::platform {
#if defined(__APPLE__)
namespace {

// Adds FD_CLOEXEC and keeps the descriptor's other flags; returns 0 on success, else the errno of
// the failing fcntl.
int set_cloexec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0) return errno;
  return 0;
}

}  // namespace
#endif

std::expected<PtyMaster, int> open_pty_master() {
#if defined(__APPLE__)
  // macOS's posix_openpt refuses O_CLOEXEC; the flag is set right after.
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
  if (!master.valid()) return std::unexpected(errno);
  if (int err = set_cloexec(master.get())) return std::unexpected(err);
#else
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid()) return std::unexpected(errno);
#endif
  // grantpt and then unlockpt must both succeed before the slave side can be opened by its path.
  if (::grantpt(master.get()) != 0) return std::unexpected(errno);
  if (::unlockpt(master.get()) != 0) return std::unexpected(errno);
  char name[128];
  // The name call may report failure either as a returned error number or as -1 with errno set;
  // both end as the errno value.
  if (int err = ::ptsname_r(master.get(), name, sizeof name); err != 0) {
    return std::unexpected(err > 0 ? err : errno);
  }
  return PtyMaster{std::move(master), std::string(name)};
}

std::expected<Pipe, int> open_cloexec_pipe(bool nonblocking) {
  int fds[2];
#if defined(__APPLE__)
  if (::pipe(fds) != 0) return std::unexpected(errno);
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  for (int fd : fds) {
    if (int err = set_cloexec(fd)) return std::unexpected(err);
    // F_SETFL replaces every status flag, so O_NONBLOCK is ORed onto the current ones instead of
    // set alone.
    if (nonblocking && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
      return std::unexpected(errno);
    }
  }
  return pipe;
#else
  // pipe2 sets both flags as the pipe is made, leaving no moment in which a fork could inherit the
  // ends.
  if (::pipe2(fds, O_CLOEXEC | (nonblocking ? O_NONBLOCK : 0)) != 0) {
    return std::unexpected(errno);
  }
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
#endif
}

std::expected<UniqueFd, int> move_above_stdio(UniqueFd fd) {
  if (fd.get() > 2) return fd;
  // F_DUPFD_CLOEXEC picks the lowest free descriptor at or above 3 and marks it close-on-exec.
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return std::unexpected(errno);
  return UniqueFd(moved);
}

void close_descriptors_from(int first) {
#if defined(__linux__)
  // ~0U reaches the highest possible descriptor; when the call fails, the listing below is tried.
  if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  std::error_code error;
  std::vector<int> open;
  // Names are collected before any close, so closing does not disturb the listing while it is
  // read.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    open.push_back(std::atoi(name.c_str()));
  }
  if (!error) {
    // The listing's own descriptor is among them; it is closed by now, so EBADF is harmless.
    for (int fd : open) {
      if (fd >= first) ::close(fd);
    }
    return;
  }
#endif
  // An indeterminate limit (-1) or one above 65536 is capped at 65536, which bounds the loop.
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = first; fd < limit; ++fd) ::close(fd);
}

void mark_cloexec_from([[maybe_unused]] int first) {
#if defined(__linux__) && defined(CLOSE_RANGE_CLOEXEC)
  ::close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC);
#endif
}

char** process_environ() {
#if defined(__APPLE__)
  // On macOS the block is reached through _NSGetEnviron instead of the environ symbol.
  return *_NSGetEnviron();
#else
  return environ;
#endif
}

void set_current_thread_name(std::string_view name) {
#if defined(__APPLE__)
  // macOS names only the calling thread and keeps up to 63 bytes. The cut is by bytes, so on Linux
  // "session-output-reader" becomes "session-output-".
  std::string copy(name.substr(0, 63));
  ::pthread_setname_np(copy.c_str());
#else
  std::string copy(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), copy.c_str());
#endif
}

}  // namespace wexl::platform
