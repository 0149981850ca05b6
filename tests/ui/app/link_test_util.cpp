/*
 * Backs the link tests with three fakes and a factory. RecordingClock keeps a virtual now, a log
 * of pauses and a sleep hook behind one mutex, and runs the hook outside it. ThreadExecutor keeps
 * due-stamped tasks in one vector that a single worker thread drains in due order, woken by each
 * post and by stopping. RecordingSink sorts resync requests by the `panes` and `resyncing` lists a
 * test fills in, and sink_access hands it out through a weak pointer.
 */
#include "tests/ui/app/link_test_util.h"

#include <algorithm>

namespace wexl::testing {

RecordingClock::TimePoint RecordingClock::now() {
  std::lock_guard lock(mu_);
  return now_;
}

void RecordingClock::sleep_for(std::chrono::milliseconds pause) {
  // The hook is copied under the lock and called after it is released, so a hook may call now(),
  // pauses() or on_sleep() without deadlocking on the non-recursive mutex.
  std::function<void()> hook;
  {
    std::lock_guard lock(mu_);
    now_ += pause;
    pauses_.push_back(pause);
    hook = hook_;
  }
  if (hook) hook();
  // Only this real 1 ms pause is spent, whatever `pause` says; it lets other threads run.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<std::chrono::milliseconds> RecordingClock::pauses() const {
  std::lock_guard lock(mu_);
  return pauses_;
}

void RecordingClock::on_sleep(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

ThreadExecutor::ThreadExecutor() {
  thread_ = std::thread([this] {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      // Picks the earliest due time; with equal times min_element returns the first, so tasks due
      // together run in the order they were posted.
      auto next = std::min_element(timed_.begin(), timed_.end(),
                                   [](const Timed& a, const Timed& b) { return a.due < b.due; });
      if (next == timed_.end()) {
        wake_.wait(lock);
        continue;
      }
      if (auto due = next->due; due > Clock::now()) {
        wake_.wait_until(lock, due);  // copied: a post may move the vector meanwhile
        continue;
      }
      // The task is moved out and erased before unlocking, so it may call post() itself without
      // deadlock, and no iterator into the vector is used once another thread can change it.
      ui::Task task = std::move(next->task);
      timed_.erase(next);
      lock.unlock();
      task();
      lock.lock();
    }
  });
}

// Tasks still queued are destroyed with the vector without running; a task already running
// finishes before join returns.
ThreadExecutor::~ThreadExecutor() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ThreadExecutor::post(ui::Task task) {
  post_after(std::chrono::milliseconds(0), std::move(task));
}

void ThreadExecutor::post_after(std::chrono::milliseconds delay, ui::Task task) {
  {
    std::lock_guard lock(mu_);
    timed_.push_back({Clock::now() + delay, std::move(task)});
  }
  wake_.notify_all();
}

// Must not be called from the executor's own thread: it would wait for a task that can only run on
// that same, now blocked, thread.
void ThreadExecutor::run_sync(const std::function<void()>& f) {
  std::mutex done_mu;
  std::condition_variable done_cv;
  bool done = false;
  post([&] {
    f();
    std::lock_guard lock(done_mu);
    done = true;
    done_cv.notify_all();
  });
  std::unique_lock lock(done_mu);
  // The predicate reads `done` under done_mu, so a notify sent before this wait starts is not
  // lost.
  done_cv.wait(lock, [&] { return done; });
}

bool RecordingSink::wants_resync(const SessionId& session) {
  return std::ranges::find(panes, session) != panes.end();
}

void RecordingSink::resync_pane(const SessionId& session) {
  // A session listed in `resyncing` goes to lost_while_resyncing, any other to resyncs.
  bool in_flight = std::ranges::find(resyncing, session) != resyncing.end();
  (in_flight ? lost_while_resyncing : resyncs).push_back(session);
}

ui::SinkAccess sink_access(std::shared_ptr<RecordingSink> sink) {
  // Only a weak pointer is captured, so the access never keeps the sink alive; once the test drops
  // it, both closures report it gone and no update runs or is counted.
  std::weak_ptr<RecordingSink> weak = sink;
  return ui::SinkAccess{
      [weak] { return !weak.expired(); },
      [weak](const std::function<void(ui::EventSink&)>& apply) {
        auto strong = weak.lock();
        if (!strong) return false;
        ++strong->updates;
        apply(*strong);
        return true;
      },
  };
}

}  // namespace wexl::testing
