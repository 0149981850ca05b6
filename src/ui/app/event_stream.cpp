#include "ui/app/event_stream.h"

#include <algorithm>
#include <system_error>

#include "client/daemon_start.h"
#include "ui/kit/executor.h"

namespace wexl::ui {
namespace {

using Subscribed = std::pair<WorkspaceSnapshot, EventSubscription>;

// Starts the daemon if needed, connects and subscribes; the failing step's text otherwise.
std::expected<Subscribed, std::string> subscribe(const DaemonEndpoint& endpoint,
                                                 int64_t after_seq) {
  if (auto running = client::ensure_daemon_running(endpoint.paths, endpoint.daemon_executable);
      !running) {
    return std::unexpected(running.error().message);
  }
  auto connection = DaemonClient::connect_only(endpoint.paths);
  if (!connection) return std::unexpected(connection.error().message);
  auto subscribed = DaemonClient::subscribe(*std::move(connection), true, after_seq);
  if (!subscribed) return std::unexpected(error_text(subscribed.error()));
  return *std::move(subscribed);
}

}  // namespace

std::string offline_status(std::string_view reason) {
  return "Daemon offline (" + std::string(reason) + ") — retrying…";
}

void run_event_stream(const DaemonEndpoint& endpoint, LinkClock& clock,
                      const EventStreamCallbacks& callbacks) {
  int64_t last_seq = 0;
  auto pause = kFirstReconnectPause;
  // A stream that kept breaking must not leave minutes-long waits behind: every doubling is
  // capped, and a successful subscription starts over from the first pause.
  auto wait_and_grow = [&] {
    clock.sleep_for(pause);
    pause = std::min(pause * 2, kMaxReconnectPause);
  };
  while (true) {
    if (callbacks.wanted && !callbacks.wanted()) return;
    {
      auto subscribed = subscribe(endpoint, last_seq);
      if (!subscribed) {
        if (!callbacks.on_status(offline_status(subscribed.error()))) return;
        wait_and_grow();
        continue;
      }
      pause = kFirstReconnectPause;
      if (!callbacks.on_status(std::nullopt)) return;
      if (!callbacks.on_snapshot(std::move(subscribed->first))) return;
      EventSubscription& stream = subscribed->second;
      while (auto frame = stream.next_event()) {
        last_seq = std::max(last_seq, frame->seq);
        if (!callbacks.on_event(std::move(frame->payload))) return;
      }
      if (!callbacks.on_status(std::string(kDisconnectedStatus))) return;
    }  // the broken connection is closed before the pause
    wait_and_grow();
  }
}

EventStreamHandle start_event_stream(DaemonEndpoint endpoint, std::shared_ptr<LinkClock> clock,
                                     EventStreamCallbacks callbacks,
                                     std::shared_ptr<ThreadDone> done) {
  struct Owned {
    DaemonEndpoint endpoint;
    std::shared_ptr<LinkClock> clock;
    EventStreamCallbacks callbacks;
  };
  try {
    spawn_named_thread("wexl-ui-events", [owned = Owned{std::move(endpoint), std::move(clock),
                                                         std::move(callbacks)},
                                          done]() mutable {
      {
        // What the thread holds (the callbacks keep the window's channels) is let go before
        // the mark: once marked, the thread only returns.
        Owned mine = std::move(owned);
        run_event_stream(mine.endpoint, *mine.clock, mine.callbacks);
      }
      done->mark();
    }).detach();
  } catch (const std::system_error&) {
    done->mark();
  }
  return EventStreamHandle(done);
}

}  // namespace wexl::ui
