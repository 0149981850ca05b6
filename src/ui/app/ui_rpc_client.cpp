/*
 * Implements the daemon client around one Shared block that every copy holds. call runs
 * call_with_retries, which borrows a pooled or new connection for each try and returns it only
 * after a good round trip. Terminal input goes to the input thread's queue, and failed puts are
 * counted. Each event stream registers an end mark before its thread starts, so link_threads can
 * hand all marks to a waiter.
 */
#include "ui/app/ui_rpc_client.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "ui/app/input_queue.h"
#include "ui/app/input_thread.h"
#include "ui/app/rpc_retry.h"

namespace wexl::ui {

// Held by every copy through shared_, so its destructor runs with the last copy and closes the
// input queue.
struct UiRpcClient::Shared {
  ~Shared() { input->close(); }

  DaemonEndpoint endpoint;
  std::shared_ptr<LinkClock> clock;
  std::shared_ptr<InputQueue> input = std::make_shared<InputQueue>();
  std::shared_ptr<std::atomic<uint64_t>> dropped = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<ThreadDone> input_done = std::make_shared<ThreadDone>();

  std::mutex pool_mu;              // guards pool; never held across a round trip
  std::vector<DaemonClient> pool;  // idle connections, the most recently returned last

  std::mutex events_mu;                                  // guards events_done
  std::vector<std::shared_ptr<ThreadDone>> events_done;  // one per event thread started
};

UiRpcClient::UiRpcClient(WexlPaths paths, UiRpcOptions options)
    : shared_(std::make_shared<Shared>()) {
  shared_->endpoint = DaemonEndpoint{std::move(paths), std::move(options.daemon_executable)};
  shared_->clock = options.clock ? std::move(options.clock) : system_link_clock();
  // When the thread cannot start, closing the queue makes every later enqueue fail and count as
  // dropped. Marking done keeps wait_ended from waiting on a thread that never ran.
  if (!start_input_thread(shared_->input, shared_->endpoint, shared_->dropped,
                          shared_->input_done)) {
    shared_->input->close();
    shared_->input_done->mark();
  }
}

// Reuses the most recently returned connection first. The lock is released before a new connection
// is opened, so a slow connect does not hold the pool.
std::expected<DaemonClient, OsError> UiRpcClient::take_connection() const {
  {
    std::lock_guard lock(shared_->pool_mu);
    if (!shared_->pool.empty()) {
      DaemonClient connection = std::move(shared_->pool.back());
      shared_->pool.pop_back();
      return connection;
    }
  }
  return open_daemon_connection(shared_->endpoint, kRequestTimeout);
}

void UiRpcClient::give_back(DaemonClient connection) const {
  std::lock_guard lock(shared_->pool_mu);
  // At most four idle connections are kept; a fifth returned one is not stored.
  if (shared_->pool.size() < kMaxIdleConnections) shared_->pool.push_back(std::move(connection));
}

std::expected<ResponseData, StructuredError> UiRpcClient::call(
    const Request& request, std::optional<IdempotencyKey> key) const {
  auto result = call_with_retries(request, key);
  if (!result) spdlog::warn("{} failed: {}", request_op(request), error_text(result.error()));
  return result;
}

// Transport failures, from connecting or from the round trip, count toward kMaxTransportAttempts
// and are retried only when the request is retryable. An in_progress answer is retried regardless,
// until kInProgressLimit has passed on the link clock since the first such answer. Both kinds take
// their pauses from the same RetryPause.
std::expected<ResponseData, StructuredError> UiRpcClient::call_with_retries(
    const Request& request, const std::optional<IdempotencyKey>& key) const {
  const bool retryable = key.has_value() || retryable_without_key(request);
  LinkClock& clock = *shared_->clock;
  RetryPause pause;
  int transport_failures = 0;
  std::optional<LinkClock::TimePoint> in_progress_since;
  while (true) {
    std::string failure;
    auto connection = take_connection();
    if (!connection) {
      failure = connection.error().message;
    } else {
      auto answer = connection->round_trip(request, key);
      if (!answer) {
        // A failed round trip leaves the connection out of the pool.
        failure = answer.error().message;  // the connection is closed here, never pooled
      } else {
        give_back(*std::move(connection));
        auto result = into_result(*std::move(answer));
        if (result || result.error().code != ErrorCode::in_progress) return result;
        auto now = clock.now();
        if (!in_progress_since) in_progress_since = now;
        if (now - *in_progress_since >= kInProgressLimit) return result;
        clock.sleep_for(pause.next());
        continue;
      }
    }
    ++transport_failures;
    // The returned error is disconnected, flagged retryable, carrying the last failure's message.
    if (!retryable || transport_failures >= kMaxTransportAttempts) {
      return std::unexpected(make_error(ErrorCode::disconnected, std::move(failure), true));
    }
    clock.sleep_for(pause.next());
  }
}

bool UiRpcClient::enqueue_terminal_io(Request request) const {
  // try_put does not wait; a full or closed queue refuses the request.
  if (shared_->input->try_put(std::move(request))) return true;
  shared_->dropped->fetch_add(1, std::memory_order_relaxed);
  return false;
}

uint64_t UiRpcClient::dropped_input() const { return shared_->dropped->load(); }

EventStreamHandle UiRpcClient::spawn_event_stream(EventStreamCallbacks callbacks) const {
  // Registered before the thread starts, so any later link_threads includes it.
  auto done = std::make_shared<ThreadDone>();
  {
    std::lock_guard lock(shared_->events_mu);
    shared_->events_done.push_back(done);
  }
  return start_event_stream(shared_->endpoint, shared_->clock, std::move(callbacks), done);
}

// All waits share one deadline: each gets only what remains, clamped at zero, so the whole call is
// bounded by timeout. With 100 ms, an input thread ending after 30 ms leaves 70 ms for the event
// threads. Because `&&` evaluates done->wait first, every mark is still checked after one has
// failed.
bool UiRpcClient::LinkThreads::wait_ended(std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
        deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}));
  };
  bool ended = input->wait(left());
  for (const auto& done : events) ended = done->wait(left()) && ended;
  return ended;
}

UiRpcClient::LinkThreads UiRpcClient::link_threads() const {
  // A copy taken under the lock, so event threads started afterwards are not in it.
  std::lock_guard lock(shared_->events_mu);
  return LinkThreads{shared_->input_done, shared_->events_done};
}

const WexlPaths& UiRpcClient::paths() const { return shared_->endpoint.paths; }

size_t UiRpcClient::idle_connections() const {
  std::lock_guard lock(shared_->pool_mu);
  return shared_->pool.size();
}

size_t UiRpcClient::queued_input() const { return shared_->input->size(); }

std::shared_ptr<ThreadDone> UiRpcClient::input_thread_done() const { return shared_->input_done; }

}  // namespace wexl::ui
