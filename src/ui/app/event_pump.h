#pragma once
// The event pump: when the event thread rings the channels' doorbell, one turn runs on the UI
// thread as soon as it is free and applies what is queued: all control items, then terminal
// output while a 64 KiB budget lasts, then resyncs for the sessions whose output was dropped,
// and a status when terminal input was dropped since the last report. A turn that leaves output
// waiting schedules the next one behind whatever else the UI thread has to do (input, painting),
// so a flood is applied byte for byte without starving the window. With nothing arriving no turn
// runs and the window sleeps.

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

inline constexpr size_t kPumpOutputBudget = 65536;
inline constexpr std::string_view kInputDroppedStatus =
    "Some terminal input was dropped (wexld busy or unreachable)";

// What the pump changes: the view, inside one update per turn.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Replaces the status line; none clears it.
  virtual void set_status(std::optional<std::string> text) = 0;
  virtual void apply_daemon_event(DaemonEvent event) = 0;
  // Whether the session has a pane.
  virtual bool wants_resync(const SessionId& session) = 0;
  // The session's output was dropped: its pane resyncs, or, resyncing already, takes one more
  // round, since the tail it awaits may end before what was dropped.
  virtual void resync_pane(const SessionId& session) = 0;
  virtual uint64_t input_drops_reported() = 0;
  virtual void set_input_drops_reported(uint64_t count) = 0;
};

// How the pump reaches the view without keeping it alive.
struct SinkAccess {
  // Whether the view still lives; asked on every turn, touching nothing.
  std::function<bool()> alive;
  // Runs `apply` on the view's sink inside one update; false when the view is gone.
  std::function<bool(const std::function<void(EventSink&)>& apply)> update;
};

// One turn's work; false once the view is gone (the channels are closed then).
class EventPump {
 public:
  EventPump(std::weak_ptr<EventChannels> channels, std::function<uint64_t()> dropped_input,
            SinkAccess sink)
      : channels_(std::move(channels)),
        dropped_input_(std::move(dropped_input)),
        sink_(std::move(sink)) {}
  bool turn();
  // Turns run so far, idle ones included.
  uint64_t turns() const { return turns_; }

 private:
  // Weak: the channels own the pump through their doorbell.
  std::weak_ptr<EventChannels> channels_;
  std::function<uint64_t()> dropped_input_;
  SinkAccess sink_;
  uint64_t last_dropped_input_ = 0;
  uint64_t turns_ = 0;
};

// Hangs the pump on the channels' doorbell: each ring posts one turn to the foreground executor.
// The channels keep the pump until they are closed (the view is gone) or freed.
std::shared_ptr<EventPump> spawn_event_pump(const std::shared_ptr<ForegroundExecutor>& foreground,
                                            std::shared_ptr<EventChannels> channels,
                                            std::function<uint64_t()> dropped_input,
                                            SinkAccess sink);

}  // namespace wexl::ui
