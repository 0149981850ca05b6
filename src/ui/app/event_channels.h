#pragma once
// The two channels between the event thread and the event pump. Control items (status lines
// and every event but terminal output) go into an unbounded channel; terminal output into one of
// 2048 events, so that a flood can neither block the reading thread nor grow without bound.
// Output that does not fit is dropped and its session remembered for a resync of its pane.
// Whatever goes in rings the doorbell once until the pump rearms it, so the pump runs when
// something arrives and never on a clock.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "proto/rpc_event.h"
#include "ui/app/event_stream.h"

namespace wexl::ui {

// A status line: a text to show, or none to clear the line.
struct StatusLine {
  std::optional<std::string> text;
  bool operator==(const StatusLine&) const = default;
};
using EventStreamItem = std::variant<StatusLine, DaemonEvent>;

class EventChannels {
 public:
  static constexpr size_t kOutputSlots = 2048;

  // Each put fails once the channels are closed.
  bool put_control(EventStreamItem item);
  // Never waits: when the output channel is full the event is dropped and its session goes into
  // the dropped set.
  bool offer_output(daemon_event::PtyOutput output);

  // The callbacks of the event thread, feeding these channels.
  EventStreamCallbacks callbacks(std::shared_ptr<EventChannels> self);

  // The pump's side. `ring` is called from the putting thread, at most once per rearm; it must
  // only schedule the pump, never run it.
  void set_doorbell(std::function<void()> ring);
  // Called by the pump before it takes: what arrives afterwards rings again.
  void rearm();
  // Rings the doorbell unless it has rung since the last rearm.
  void ring();
  bool output_waiting();
  bool anything_waiting();
  std::vector<EventStreamItem> take_control();
  // Output events in order while `budget` bytes last; the one that uses the budget up is taken.
  std::vector<daemon_event::PtyOutput> take_output(size_t budget);
  std::vector<SessionId> take_dropped();
  // The pump is gone: later puts fail, so the thread ends; the doorbell is let go.
  void close();
  // Whether `close` has not been called yet.
  bool is_open();

 private:
  std::mutex control_mu_;  // guards control_, closed_, doorbell_
  std::deque<EventStreamItem> control_;
  bool closed_ = false;
  std::function<void()> doorbell_;
  std::atomic<bool> rung_{false};
  std::mutex output_mu_;  // guards output_
  std::deque<daemon_event::PtyOutput> output_;
  std::mutex dropped_mu_;  // guards dropped_
  std::set<SessionId> dropped_;
  // Lock order: control_mu_ before output_mu_ before dropped_mu_.
};

// A handle that closes `channels` when its last copy goes. The view holds it: once the view is
// gone, the event thread ends at its next step instead of reconnecting, or starting a daemon,
// for a window that no longer exists (the pump would only close them on a turn that something
// arriving has to ring).
std::shared_ptr<const void> close_channels_on_release(const std::shared_ptr<EventChannels>& channels);

}  // namespace wexl::ui
