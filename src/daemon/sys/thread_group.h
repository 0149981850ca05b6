#pragma once
// The threads of one owner, which must not outlive it. The rule for every thread the daemon
// starts: its owner stops it and joins it when the owner goes (the daemon's shutdown, a test's
// teardown), or the thread provably touches nothing that process exit destroys. A group keeps
// the handle of each thread it started; threads that have ended are joined on the next start,
// so a long-lived group holds only the running ones.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace wexl {

class ThreadGroup {
 public:
  ThreadGroup() = default;
  // Joins every thread: the owner must have stopped them first.
  ~ThreadGroup() { join_all(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Runs `body` on a new thread named `name`; false when no thread could be started.
  bool spawn(std::string name, std::function<void()> body);
  // Waits until every thread started so far has ended. Never called from one of them.
  void join_all();
  // How many threads have started and not yet been joined.
  size_t size() const;

 private:
  struct Member {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void join_ended_locked();  // expects mutex_ held

  mutable std::mutex mutex_;  // guards members_
  std::list<Member> members_;
};

}  // namespace wexl
