#pragma once
// A mark that a detached thread of the link has ended, for whoever must not outlive it (tests
// remove the daemon's home only after the thread that could start a daemon there is gone).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wexl::ui {

class ThreadDone {
 public:
  void mark() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    changed_.notify_all();
  }
  bool wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] { return done_; });
  }

 private:
  std::mutex mu_;  // guards done_
  std::condition_variable changed_;
  bool done_ = false;
};

}  // namespace wexl::ui
