#pragma once
// UiRpcClient: the window's link to the daemon for requests. `call` is a blocking exchange with
// pooled connections, time-outs and retries, for background jobs only; `enqueue_terminal_io`
// hands terminal input to the input thread without ever waiting; `spawn_event_stream` starts
// the thread that owns the event subscription. Copies share one input queue, one connection
// pool and one dropped-input counter.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "proto/ids.h"
#include "proto/rpc_request.h"
#include "proto/rpc_response.h"
#include "ui/app/daemon_endpoint.h"
#include "ui/app/event_stream.h"
#include "ui/app/link_clock.h"
#include "ui/app/thread_done.h"

namespace wexl::ui {

struct UiRpcOptions {
  // The program started as the daemon when none answers; the running executable when none.
  std::optional<std::filesystem::path> daemon_executable;
  // The clock of the pauses between attempts; the system clock when null.
  std::shared_ptr<LinkClock> clock;
};

class UiRpcClient {
 public:
  static constexpr size_t kMaxIdleConnections = 4;

  // Starts the input thread; when it cannot start, every later enqueue counts as dropped.
  explicit UiRpcClient(WexlPaths paths, UiRpcOptions options = {});

  // The answer's payload or the daemon's error. A failure to reach the daemon is
  // `disconnected`, retryable, after the retries the request allows. The request is only read,
  // but the frame it is encoded into for each try is an ordinary string that is freed without
  // being overwritten: a caller that wipes a secret of the request afterwards wipes its own copy
  // only, which is the best this client offers. Every error returned is logged whole: the
  // window's status lines show at most three lines of it.
  std::expected<ResponseData, StructuredError> call(
      const Request& request, std::optional<IdempotencyKey> key = std::nullopt) const;

  // Queues a session_write or session_resize for the input thread; false (and one more
  // dropped input) when the queue is full or closed. Never waits.
  bool enqueue_terminal_io(Request request) const;

  // Terminal input requests given up since the client was made; only grows.
  uint64_t dropped_input() const;

  // Starts the thread "wexl-ui-events" over a connection of its own.
  EventStreamHandle spawn_event_stream(EventStreamCallbacks callbacks) const;

  const WexlPaths& paths() const;
  // Idle connections in the pool, and requests waiting in the input queue.
  size_t idle_connections() const;
  size_t queued_input() const;
  // Marked when the input thread has ended (after the last copy of the client is gone).
  std::shared_ptr<ThreadDone> input_thread_done() const;

  // The end marks of the link's threads: the input thread and every event thread started.
  // Neither is joined (see their headers); whoever must outlive them (a test that removes the
  // state directory) takes these before it lets the client go and waits on them after.
  struct LinkThreads {
    std::shared_ptr<ThreadDone> input;
    std::vector<std::shared_ptr<ThreadDone>> events;
    // Whether all have ended within `timeout`.
    bool wait_ended(std::chrono::milliseconds timeout) const;
  };
  LinkThreads link_threads() const;

 private:
  struct Shared;
  std::expected<DaemonClient, OsError> take_connection() const;
  void give_back(DaemonClient connection) const;
  std::expected<ResponseData, StructuredError> call_with_retries(
      const Request& request, const std::optional<IdempotencyKey>& key) const;

  std::shared_ptr<Shared> shared_;
};

}  // namespace wexl::ui
