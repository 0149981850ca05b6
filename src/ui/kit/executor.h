#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wexl::ui {

using Task = std::function<void()>;

// Runs closures on the UI thread, one at a time, in the order they were posted. Posting is
// allowed from any thread; closures posted after the loop has gone are dropped.
class ForegroundExecutor {
 public:
  virtual ~ForegroundExecutor() = default;
  virtual void post(Task task) = 0;
  virtual void post_after(std::chrono::milliseconds delay, Task task) = 0;
};

// A foreground executor driven by hand, for tests and for tools without an event loop. Delays
// run on a virtual clock moved by `advance`.
class ManualExecutor : public ForegroundExecutor {
 public:
  void post(Task task) override;
  void post_after(std::chrono::milliseconds delay, Task task) override;

  // Runs every ready closure, including those they post; returns how many ran.
  size_t run_until_idle();
  // Runs the closures ready now, not those they post (one pass of an event loop); returns how
  // many ran.
  size_t run_ready();
  // Runs closures as they arrive until `done` holds or the timeout passes; false on timeout.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Moves the virtual clock, making the delayed closures that fall due ready.
  void advance(std::chrono::milliseconds by);

 private:
  struct Delayed {
    std::chrono::milliseconds due;
    Task task;
  };
  std::mutex mu_;  // guards ready_, delayed_, now_
  std::condition_variable posted_;
  std::deque<Task> ready_;
  std::vector<Delayed> delayed_;
  std::chrono::milliseconds now_{0};
};

// Runs jobs on worker threads. A job may block for minutes (a daemon request waits up to
// 150 s, a login longer), so there is no fixed pool that such jobs could starve: a job that finds
// no idle worker gets a new thread, and workers idle for `idle_exit` end. Destroying the executor
// lets queued and running jobs finish on their threads without waiting for them.
//
// Workers are not joined (a job may wait minutes for the daemon). A job owns what it uses (by
// value, by reference count, or through a weak handle back to the window), so a worker uses
// nothing that process exit destroys except through its job. Whoever must outlive the jobs (a
// test that removes the directories they write to) waits with wait_idle first.
class BackgroundExecutor {
 public:
  explicit BackgroundExecutor(std::string thread_name = "wexl-ui-bg",
                              std::chrono::milliseconds idle_exit = std::chrono::seconds(10));
  ~BackgroundExecutor();
  BackgroundExecutor(const BackgroundExecutor&) = delete;
  BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

  void spawn(Task job);
  // Waits until no job is queued or running; false on timeout.
  bool wait_idle(std::chrono::milliseconds timeout);
  size_t thread_count() const;

  struct State;  // shared with the workers, which outlive the executor

 private:
  std::shared_ptr<State> state_;
};

// Starts a thread whose name (cut to the 15 bytes Linux keeps) shows in debuggers and `ps`.
std::thread spawn_named_thread(std::string name, Task body);

// Calls `tick` on the foreground executor every `period` until it returns false. The window
// itself runs nothing on a clock; this is for tools and tests that poll.
void run_every(const std::shared_ptr<ForegroundExecutor>& fg, std::chrono::milliseconds period,
               std::function<bool()> tick);

}  // namespace wexl::ui
