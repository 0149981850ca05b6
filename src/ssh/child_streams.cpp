#include "ssh/child_streams.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "ssh/leftover_drain.h"

namespace wexl::ssh::transport {
namespace {

// One read takes at most this much: a full pipe's worth, so a flood costs a poll per 64 KiB.
constexpr size_t kChunkBytes = 64 * 1024;

// write(2) that cannot end the process with SIGPIPE when the child has closed its input: the
// signal is held on this thread for the call and taken back before the old mask returns. The
// daemon, the window and the command line all ignore SIGPIPE, but this runner is a library and
// must not depend on how its caller set it.
ssize_t write_holding_sigpipe(int fd, const char* data, size_t size) {
  sigset_t sigpipe, old;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &sigpipe, &old);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n = ::write(fd, data, size);
  int saved = errno;
  if (n < 0 && saved == EPIPE && !already_pending) {
    timespec none{};
    while (::sigtimedwait(&sigpipe, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

}  // namespace

void Capture::keep(std::string_view chunk) {
  size_t room = limit_ - std::min(limit_, bytes_.size());
  size_t kept = std::min(room, chunk.size());
  if (bytes_.size() + kept > bytes_.capacity()) {
    bytes_.reserve(std::min(limit_, std::max(bytes_.capacity() * 2, bytes_.size() + kept)));
  }
  bytes_.append(chunk.substr(0, kept));
  if (kept < chunk.size()) overflowed_ = true;
}

ChildStreams::ChildStreams(UniqueFd input, std::string_view bytes, OutputStream out,
                           OutputStream err)
    : input_(std::move(input)), pending_(bytes), out_(std::move(out)), err_(std::move(err)) {
  // Nothing to write: the child sees end of file at once.
  if (pending_.empty()) input_.reset();
}

std::expected<void, int> ChildStreams::serve(int wake, std::chrono::milliseconds wait) {
  pollfd fds[4];
  nfds_t count = 0;
  auto watch = [&](int fd, short events) {
    if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
  };
  watch(input_.get(), POLLOUT);
  if (!out_.capture.stopped()) watch(out_.pipe.get(), POLLIN);
  if (!err_.capture.stopped()) watch(err_.pipe.get(), POLLIN);
  watch(wake, POLLIN);
  int timeout =
      static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX));
  int ready = ::poll(fds, count, timeout);
  if (ready < 0) {
    if (errno == EINTR) return {};
    return std::unexpected(errno);
  }
  if (ready == 0) return {};
  // Each descriptor is looked up by value: serving one may close it, but not reuse another's.
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == input_.get()) {
      write_input();
    } else if (fds[i].fd == out_.pipe.get()) {
      read_once(out_);
    } else if (fds[i].fd == err_.pipe.get()) {
      read_once(err_);
    }
  }
  return {};
}

void ChildStreams::write_input() {
  while (!pending_.empty()) {
    ssize_t n = write_holding_sigpipe(input_.get(), pending_.data(), pending_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // A closed pipe (the child exits without reading) or any other failure ends the input; the
    // exit status decides the outcome.
    if (n <= 0) break;
    pending_.remove_prefix(static_cast<size_t>(n));
  }
  input_.reset();
}

size_t read_ready(UniqueFd& pipe, std::span<char> buffer) {
  ssize_t n;
  do {
    n = ::read(pipe.get(), buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EAGAIN) return 0;
  if (n <= 0) {
    pipe.reset();
    return 0;
  }
  return static_cast<size_t>(n);
}

void ChildStreams::read_once(OutputStream& stream) {
  chunk_.resize(kChunkBytes);
  size_t n = read_ready(stream.pipe, chunk_);
  stream.capture.keep(std::string_view(chunk_.data(), n));
}

void ChildStreams::read_available(OutputStream& stream) {
  int available = 0;
  if (!stream.pipe || ::ioctl(stream.pipe.get(), FIONREAD, &available) != 0) return;
  chunk_.resize(kChunkBytes);
  size_t left = static_cast<size_t>(std::max(available, 0));
  // Once the child is gone nothing needs the pipe emptied: past its limit a stream keeps
  // nothing more, so reading ends there.
  while (left > 0 && !stream.capture.overflowed()) {
    ssize_t n = ::read(stream.pipe.get(), chunk_.data(), std::min(left, chunk_.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left -= static_cast<size_t>(n);
    stream.capture.keep(std::string_view(chunk_.data(), static_cast<size_t>(n)));
  }
}

void ChildStreams::finish() {
  read_available(out_);
  read_available(err_);
  let_go();
}

void ChildStreams::let_go() {
  input_.reset();
  drain_leftover(std::move(out_.pipe));
  drain_leftover(std::move(err_.pipe));
}

}  // namespace wexl::ssh::transport
