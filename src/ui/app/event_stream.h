#pragma once
// The thread "wexl-ui-events": owns the window's event subscription. It starts the daemon when
// needed, subscribes, hands on what arrives, and reconnects with a growing pause when the
// stream breaks, reporting its state as a status line. It never touches the view: it only calls
// its three callbacks, and ends the first time one of them refuses an item.
//
// The thread is not joined: blocked on a quiet subscription it cannot be woken. Its owner waits
// for its end mark instead, after which it touches nothing but the mark; until then it uses
// only what it owns (its connection, and the channels and clock it shares by reference count).
// A test that removes the state directory waits for the mark first, after closing the channels
// and stopping the daemon, so that the thread cannot start another daemon there.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "proto/model_snapshot.h"
#include "proto/rpc_event.h"
#include "ui/app/daemon_endpoint.h"
#include "ui/app/link_clock.h"
#include "ui/app/thread_done.h"

namespace wexl::ui {

// Each returns whether its channel still takes items.
struct EventStreamCallbacks {
  std::function<bool(std::optional<std::string> status)> on_status;  // none clears the line
  std::function<bool(WorkspaceSnapshot snapshot)> on_snapshot;
  std::function<bool(DaemonEvent event)> on_event;
  // Asked before every subscription: false when the receiver is gone, so that a thread that
  // wakes from a pause after its window closed neither connects nor starts a daemon. None
  // means always.
  std::function<bool()> wanted;
};

inline constexpr std::chrono::milliseconds kFirstReconnectPause{150};
inline constexpr std::chrono::milliseconds kMaxReconnectPause{3000};
inline constexpr std::string_view kDisconnectedStatus = "Daemon disconnected — reconnecting…";

// "Daemon offline (" + reason + ") — retrying…"
std::string offline_status(std::string_view reason);

// Lets a caller wait for the thread's end.
class EventStreamHandle {
 public:
  explicit EventStreamHandle(std::shared_ptr<ThreadDone> done) : done_(std::move(done)) {}
  bool wait_finished(std::chrono::milliseconds timeout) const { return done_->wait(timeout); }

 private:
  std::shared_ptr<ThreadDone> done_;
};

// Runs the stream on the calling thread until a callback refuses an item.
void run_event_stream(const DaemonEndpoint& endpoint, LinkClock& clock,
                      const EventStreamCallbacks& callbacks);

// Runs it on a detached thread named "wexl-ui-events", which marks `done` as its last act.
EventStreamHandle start_event_stream(DaemonEndpoint endpoint, std::shared_ptr<LinkClock> clock,
                                     EventStreamCallbacks callbacks,
                                     std::shared_ptr<ThreadDone> done =
                                         std::make_shared<ThreadDone>());

}  // namespace wexl::ui
