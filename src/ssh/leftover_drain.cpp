#include "ssh/leftover_drain.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "ssh/child_streams.h"

namespace wexl::ssh::transport {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFloodWindow = std::chrono::minutes(1);
// One read per ready pipe and round, so one flooding pipe cannot starve the others.
constexpr size_t kDrainReadBytes = 64 * 1024;

// One pipe being drained and what arrived in its current minute.
struct Held {
  UniqueFd pipe;
  Clock::time_point window_start;
  size_t window_bytes = 0;
};

// Made once and never destroyed, so the thread, which may still be polling while the process
// exits, finds everything it touches intact; it logs nothing for the same reason. Every
// descriptor here is close-on-exec, and a process forked from this one (a terminal's program)
// execs without touching the drain.
struct Drain {
  // Guards every field. The running thread alone reads `wake` without it: nothing else opens or
  // closes `wake` while a thread runs.
  std::mutex mutex;
  std::vector<UniqueFd> arrived;  // handed over and not yet taken by the thread
  bool running = false;  // a thread serves; it clears this, holding the lock, as its last step
  std::thread thread;    // the latest thread, joined (it has left) before another starts
  UniqueFd wake;         // counts arrivals for the thread; open only while one runs
};

Drain& the_drain() {
  static Drain* drain = new Drain();
  return *drain;
}

// Whether every writer of `pipe` has closed it: there is nothing to keep running for.
bool writers_gone(int pipe) {
  pollfd fd{pipe, POLLIN, 0};
  while (::poll(&fd, 1, 0) < 0) {
    if (errno != EINTR) return true;
  }
  return (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Reads once from `held`; closes it at end of file, on an error, or once it floods.
void read_and_drop(Held& held, std::vector<char>& chunk) {
  size_t n = read_ready(held.pipe, chunk);
  if (n == 0) return;
  auto now = Clock::now();
  if (now - held.window_start >= kFloodWindow) {
    held.window_start = now;
    held.window_bytes = 0;
  }
  held.window_bytes += n;
  if (held.window_bytes > kLeftoverFloodBytes) held.pipe.reset();
}

// The thread: polls the wake-up count and every held pipe until it holds none.
void drain_loop(Drain& drain) {
  ::pthread_setname_np(::pthread_self(), "wexl-drain");
  std::vector<Held> held;
  std::vector<pollfd> fds;
  std::vector<char> chunk(kDrainReadBytes);
  while (true) {
    {
      std::lock_guard lock(drain.mutex);
      for (auto& pipe : drain.arrived) held.push_back(Held{std::move(pipe), Clock::now(), 0});
      drain.arrived.clear();
      if (held.empty()) {
        drain.running = false;
        drain.wake.reset();
        return;
      }
    }
    fds.assign(1, pollfd{drain.wake.get(), POLLIN, 0});
    for (const auto& h : held) fds.push_back(pollfd{h.pipe.get(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // Cannot wait on the pipes (out of memory): letting them go beats spinning on them.
      held.clear();
      continue;
    }
    if (fds[0].revents != 0) {
      uint64_t count;
      ssize_t ignored = ::read(drain.wake.get(), &count, sizeof count);
      (void)ignored;
    }
    for (size_t i = 0; i < held.size(); ++i) {
      if (fds[i + 1].revents != 0) read_and_drop(held[i], chunk);
    }
    std::erase_if(held, [](const Held& h) { return !h.pipe; });
  }
}

}  // namespace

void drain_leftover(UniqueFd pipe) {
  if (!pipe || writers_gone(pipe.get())) return;
  Drain& drain = the_drain();
  std::lock_guard lock(drain.mutex);
  if (drain.running) {
    drain.arrived.push_back(std::move(pipe));
    uint64_t one = 1;
    ssize_t ignored = ::write(drain.wake.get(), &one, sizeof one);
    (void)ignored;
    return;
  }
  if (drain.thread.joinable()) drain.thread.join();
  drain.wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!drain.wake) return;
  drain.arrived.push_back(std::move(pipe));
  // The thread takes no signal meant for the process: it starts with every one blocked.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    drain.thread = std::thread(drain_loop, std::ref(drain));
    drain.running = true;
  } catch (const std::system_error&) {
    drain.arrived.clear();
    drain.wake.reset();
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace wexl::ssh::transport
