/*
 * Runs closures for the UI kit on two kinds of executors. ManualExecutor keeps a ready queue and a
 * list of delayed closures, both guarded by one mutex, with a virtual clock for the delays; its
 * run methods take closures out under the lock and call them outside it, so a running closure can
 * post more. BackgroundExecutor keeps its queue and counters in a State that every detached worker
 * holds by shared_ptr, so workers can outlive the executor. spawn starts a new thread whenever
 * queued jobs outnumber idle workers, and a worker ends after idle_exit with no work, or on
 * stopping once the queue is empty. run_every repeats a tick by chaining post_after calls.
 */
#include "ui/kit/executor.h"

#include <pthread.h>

#include <algorithm>

namespace wexl::ui {

void ManualExecutor::post(Task task) {
  {
    std::lock_guard lock(mu_);
    ready_.push_back(std::move(task));
  }
  // Notifying after the lock is released wakes a run_until that is waiting for work.
  posted_.notify_all();
}

// Nothing is notified here: a delayed closure becomes ready only inside advance, which runs it
// itself.
void ManualExecutor::post_after(std::chrono::milliseconds delay, Task task) {
  std::lock_guard lock(mu_);
  delayed_.push_back({now_ + delay, std::move(task)});
}

size_t ManualExecutor::run_until_idle() {
  size_t ran = 0;
  while (true) {
    Task task;
    {
      std::lock_guard lock(mu_);
      if (ready_.empty()) return ran;
      // The closure runs outside the lock so it can post, and the loop checks the queue again
      // afterwards, so closures posted meanwhile run in the same call.
      task = std::move(ready_.front());
      ready_.pop_front();
    }
    task();
    ++ran;
  }
}

size_t ManualExecutor::run_ready() {
  std::deque<Task> now;
  {
    std::lock_guard lock(mu_);
    // Swapping takes only the current batch; whatever those closures post goes into the emptied
    // ready_ and waits for the next pass.
    now.swap(ready_);
  }
  for (Task& task : now) task();
  return now.size();
}

bool ManualExecutor::run_until(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    run_until_idle();
    if (done()) return true;
    std::unique_lock lock(mu_);
    // On the deadline with nothing ready, done is asked one last time, so a condition met by the
    // last closures still counts as success.
    if (!posted_.wait_until(lock, deadline, [&] { return !ready_.empty(); })) return done();
  }
}

void ManualExecutor::advance(std::chrono::milliseconds by) {
  {
    std::lock_guard lock(mu_);
    now_ += by;
    // The stable sort keeps post order among equal due times. Example: now_ is 0, closures are
    // posted after 50 ms and 100 ms, and advance(60) moves the first to the ready queue while the
    // second stays; with two closures both due at 50 ms, they run in the order they were posted.
    std::stable_sort(delayed_.begin(), delayed_.end(),
                     [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
    auto split = std::find_if(delayed_.begin(), delayed_.end(),
                              [&](const Delayed& d) { return d.due > now_; });
    for (auto it = delayed_.begin(); it != split; ++it) ready_.push_back(std::move(it->task));
    delayed_.erase(delayed_.begin(), split);
  }
  run_until_idle();
}

struct BackgroundExecutor::State {
  std::string name;
  std::chrono::milliseconds idle_exit;
  // threads counts workers from the moment spawn decides to start one, before its thread runs.
  mutable std::mutex mu;  // guards jobs, idle, threads, running, stopping
  std::condition_variable wake;
  std::condition_variable quiet;
  std::deque<Task> jobs;
  size_t idle = 0;
  size_t threads = 0;
  size_t running = 0;
  bool stopping = false;
};

namespace {

void worker_loop(std::shared_ptr<BackgroundExecutor::State> s);

}  // namespace

BackgroundExecutor::BackgroundExecutor(std::string thread_name, std::chrono::milliseconds idle_exit)
    : state_(std::make_shared<State>()) {
  state_->name = std::move(thread_name);
  state_->idle_exit = idle_exit;
}

// Nothing is joined: stopping only wakes idle workers, which leave once the queue is empty, and a
// worker in the middle of a job keeps taking queued jobs until none remain.
BackgroundExecutor::~BackgroundExecutor() {
  std::lock_guard lock(state_->mu);
  state_->stopping = true;
  state_->wake.notify_all();
}

void BackgroundExecutor::spawn(Task job) {
  bool start_thread = false;
  {
    std::lock_guard lock(state_->mu);
    state_->jobs.push_back(std::move(job));
    // Example: one idle worker and two queued jobs start one more thread; the worker that wakes
    // takes one job and the new thread takes the other.
    if (state_->idle < state_->jobs.size()) {
      start_thread = true;
      ++state_->threads;
    }
  }
  state_->wake.notify_one();
  if (start_thread) {
    // The thread keeps its own copy of the shared state, so the executor can be destroyed while it
    // runs.
    spawn_named_thread(state_->name, [s = state_] { worker_loop(s); }).detach();
  }
}

bool BackgroundExecutor::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mu);
  return state_->quiet.wait_for(lock, timeout,
                                [&] { return state_->jobs.empty() && state_->running == 0; });
}

size_t BackgroundExecutor::thread_count() const {
  std::lock_guard lock(state_->mu);
  return state_->threads;
}

namespace {

void worker_loop(std::shared_ptr<BackgroundExecutor::State> s) {
  std::unique_lock lock(s->mu);
  while (true) {
    // idle is raised while waiting so that spawn can see a free worker; wait_for returns false
    // when idle_exit passes with no job queued and no stop requested.
    ++s->idle;
    bool got =
        s->wake.wait_for(lock, s->idle_exit, [&] { return !s->jobs.empty() || s->stopping; });
    --s->idle;
    if (!got || s->jobs.empty()) break;  // idle too long, or stopping with nothing queued
    Task job = std::move(s->jobs.front());
    s->jobs.pop_front();
    ++s->running;
    lock.unlock();
    job();
    // The closure and its captures are destroyed before the lock is retaken and before the job
    // stops counting as running.
    job = nullptr;
    lock.lock();
    --s->running;
    // Wakes wait_idle once the last running job finishes with nothing queued.
    if (s->jobs.empty() && s->running == 0) s->quiet.notify_all();
  }
  --s->threads;
}

}  // namespace

std::thread spawn_named_thread(std::string name, Task body) {
  return std::thread([name = std::move(name), body = std::move(body)] {
    // Linux keeps at most 16 bytes of a thread name, including the terminating NUL, so the name is
    // cut to 15.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    body();
  });
}

void run_every(const std::shared_ptr<ForegroundExecutor>& fg, std::chrono::milliseconds period,
               std::function<bool()> tick) {
  std::weak_ptr<ForegroundExecutor> weak = fg;
  auto step = std::make_shared<std::function<void()>>();
  *step = [weak, period, tick = std::move(tick), step_weak = std::weak_ptr(step)]() {
    if (!tick()) return;
    auto exec = weak.lock();
    auto next = step_weak.lock();
    if (exec && next) exec->post_after(period, [next] { (*next)(); });
  };
  // The pending post owns the step; the step only refers to itself weakly, so a stopped pump
  // frees itself.
  fg->post_after(period, [step] { (*step)(); });
}

}  // namespace wexl::ui
