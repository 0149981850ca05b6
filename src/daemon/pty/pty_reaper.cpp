#include "daemon/pty/pty_reaper.h"

#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>

#include "daemon/sys/pty_platform.h"

namespace wexl {
namespace {

// The reaper's unbounded queue; created with the thread on first use, kept for the process.
struct ReaperQueue {
  std::mutex mutex;  // guards children and closed
  std::condition_variable ready;
  std::deque<ChildProcess> children;
  bool closed = false;  // the thread could not be started: children are let go unwaited
};

void reap_one(ChildProcess child) {
  if (child.status) return;
  ::kill(child.pid, SIGKILL);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void run_reaper(ReaperQueue& queue) {
  platform::set_current_thread_name("wexl-pty-reaper");
  for (;;) {
    std::unique_lock lock(queue.mutex);
    queue.ready.wait(lock, [&] { return !queue.children.empty(); });
    ChildProcess child = queue.children.front();
    queue.children.pop_front();
    lock.unlock();
    reap_one(child);
  }
}

ReaperQueue& reaper() {
  // Leaked on purpose: the thread runs for the life of the process and must never see it die.
  static ReaperQueue* queue = [] {
    auto* created = new ReaperQueue;
    try {
      std::thread(run_reaper, std::ref(*created)).detach();
    } catch (const std::system_error& error) {
      spdlog::warn("could not start the PTY reaper thread: {}", error.what());
      created->closed = true;
    }
    return created;
  }();
  return *queue;
}

void send_to_reaper(ChildProcess child) {
  ReaperQueue& queue = reaper();
  {
    std::lock_guard lock(queue.mutex);
    if (queue.closed) return;
    queue.children.push_back(child);
  }
  queue.ready.notify_one();
}

}  // namespace

int32_t exit_code_of_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

ChildSlot::~ChildSlot() {
  if (child) send_to_reaper(*child);
}

void reap_child(ChildSlot& slot) {
  ChildProcess child;
  {
    std::lock_guard lock(slot.mutex);
    if (!slot.child) return;
    child = *slot.child;
    slot.child.reset();
    // A child that has already ended keeps its own code; any other dies from the SIGKILL sent
    // here, which the reaper repeats before it waits. Neither call blocks.
    if (!child.status) {
      int status = 0;
      if (::waitpid(child.pid, &status, WNOHANG) == child.pid) child.status = status;
    }
    if (!child.status) ::kill(child.pid, SIGKILL);
    slot.code_when_reaped = child.status ? exit_code_of_status(*child.status) : 128 + SIGKILL;
  }
  send_to_reaper(child);
}

}  // namespace wexl
