#pragma once
// The event pump: a foreground task that every 8 ms takes what the event thread has queued and
// applies it to the view on the UI thread: all control items, then terminal output while a
// 64 KiB budget lasts, then resyncs for the sessions whose output was dropped, and a status
// when terminal input was dropped since the last report. A tick with nothing to take does not
// touch the view.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "proto/rpc_event.h"
#include "ui/app/event_channels.h"
#include "ui/kit/executor.h"

namespace wexl::ui {

inline constexpr std::chrono::milliseconds kPumpPeriod{8};
inline constexpr size_t kPumpOutputBudget = 65536;
inline constexpr std::string_view kInputDroppedStatus =
    "Some terminal input was dropped (wexld busy or unreachable)";

// What the pump changes: the view, inside one update per tick.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Replaces the status line; none clears it.
  virtual void set_status(std::optional<std::string> text) = 0;
  virtual void apply_daemon_event(DaemonEvent event) = 0;
  // Whether the session has a pane that is not resyncing already.
  virtual bool wants_resync(const SessionId& session) = 0;
  virtual void resync_pane(const SessionId& session) = 0;
  virtual uint64_t input_drops_reported() = 0;
  virtual void set_input_drops_reported(uint64_t count) = 0;
};

// How the pump reaches the view without keeping it alive.
struct SinkAccess {
  // Whether the view still lives; asked on every tick, touching nothing.
  std::function<bool()> alive;
  // Runs `apply` on the view's sink inside one update; false when the view is gone.
  std::function<bool(const std::function<void(EventSink&)>& apply)> update;
};

// One tick's work; false once the view is gone (the channels are closed then).
class EventPump {
 public:
  EventPump(std::shared_ptr<EventChannels> channels, std::function<uint64_t()> dropped_input,
            SinkAccess sink)
      : channels_(std::move(channels)),
        dropped_input_(std::move(dropped_input)),
        sink_(std::move(sink)) {}
  bool tick();

 private:
  std::shared_ptr<EventChannels> channels_;
  std::function<uint64_t()> dropped_input_;
  SinkAccess sink_;
  uint64_t last_dropped_input_ = 0;
};

// Runs the pump every 8 ms on the foreground executor until the view is gone.
void spawn_event_pump(const std::shared_ptr<ForegroundExecutor>& foreground,
                      std::shared_ptr<EventChannels> channels,
                      std::function<uint64_t()> dropped_input, SinkAccess sink);

}  // namespace wexl::ui
