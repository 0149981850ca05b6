#pragma once
// Helpers of the daemon-link tests: a clock that records pauses instead of spending them, a
// foreground executor with real time on its own thread, and a recording event sink.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/app/event_pump.h"
#include "ui/app/link_clock.h"
#include "ui/kit/executor.h"

namespace wexl::testing {

// Virtual time: a sleep moves it on, records the pause, and yields briefly for real so that
// threads waiting on the sleeper make progress.
class RecordingClock : public ui::LinkClock {
 public:
  TimePoint now() override;
  void sleep_for(std::chrono::milliseconds pause) override;
  std::vector<std::chrono::milliseconds> pauses() const;
  void on_sleep(std::function<void()> hook);

 private:
  mutable std::mutex mu_;  // guards now_, pauses_, hook_
  TimePoint now_{};
  std::vector<std::chrono::milliseconds> pauses_;
  std::function<void()> hook_;
};

// Runs posted closures on one thread in real time; stops (dropping what is left) when destroyed.
class ThreadExecutor : public ui::ForegroundExecutor {
 public:
  ThreadExecutor();
  ~ThreadExecutor() override;
  void post(ui::Task task) override;
  void post_after(std::chrono::milliseconds delay, ui::Task task) override;
  // Runs `f` on the executor's thread and waits for it.
  void run_sync(const std::function<void()>& f);

 private:
  using Clock = std::chrono::steady_clock;
  struct Timed {
    Clock::time_point due;
    ui::Task task;
  };
  std::mutex mu_;  // guards timed_, stopping_
  std::condition_variable wake_;
  std::vector<Timed> timed_;
  bool stopping_ = false;
  std::thread thread_;
};

// Records what the pump hands to the view.
class RecordingSink : public ui::EventSink {
 public:
  void set_status(std::optional<std::string> text) override { statuses.push_back(text); }
  void apply_daemon_event(DaemonEvent event) override { events.push_back(std::move(event)); }
  bool wants_resync(const SessionId& session) override;
  // A pane resyncing already records the loss instead of a new resync.
  void resync_pane(const SessionId& session) override;
  uint64_t input_drops_reported() override { return drops_reported; }
  void set_input_drops_reported(uint64_t count) override { drops_reported = count; }

  std::vector<std::optional<std::string>> statuses;
  std::vector<DaemonEvent> events;
  std::vector<SessionId> resyncs;
  std::vector<SessionId> lost_while_resyncing;
  std::vector<SessionId> panes;      // sessions that have a pane
  std::vector<SessionId> resyncing;  // panes already resyncing
  uint64_t drops_reported = 0;
  int updates = 0;
};

// Access to a sink that lives while `alive` holds; counts updates.
ui::SinkAccess sink_access(std::shared_ptr<RecordingSink> sink);

}  // namespace wexl::testing
