#include "ui/app/input_thread.h"

#include <poll.h>

#include <algorithm>
#include <deque>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "ui/app/input_delivery.h"
#include "ui/kit/executor.h"

namespace wexl::ui {
namespace {

using Clock = std::chrono::steady_clock;

// A session whose input is held back: after a `backpressure` answer, or while a request of it
// that left has no answer yet.
struct Parked {
  std::deque<Request> queue;  // oldest first; the head is the one being retried
  Clock::time_point last_progress;
  Clock::time_point next_retry;
  std::chrono::milliseconds backoff;
  // While set, nothing of the session is sent: the daemon may still act on this request, and
  // input sent on another connection could overtake it.
  std::optional<UnansweredRequest> unanswered;
};

// The session of a write or size change; none for any other request.
const SessionId* terminal_io_session(const Request& request) {
  if (auto* write = std::get_if<request::SessionWrite>(&request)) return &write->session_id;
  if (auto* resize = std::get_if<request::SessionResize>(&request)) return &resize->session_id;
  return nullptr;
}

bool readable_now(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

class InputLoop {
 public:
  InputLoop(DaemonEndpoint endpoint, std::atomic<uint64_t>& dropped,
            const InputThreadLimits& limits)
      : connection_(std::move(endpoint), limits.answer_timeout),
        dropped_(dropped),
        limits_(limits) {}

  void run(InputQueue& queue) {
    while (true) {
      std::optional<Clock::time_point> deadline;
      std::vector<int> watch;
      for (const auto& [id, parked] : parked_) {
        if (parked.unanswered) {
          watch.push_back(parked.unanswered->fd());
        } else if (!deadline || parked.next_retry < *deadline) {
          deadline = parked.next_retry;
        }
      }
      Request request;
      auto took = queue.take(request, deadline, watch);
      if (took == InputQueue::Took::closed) return;
      if (took == InputQueue::Took::request) {
        for (auto& chunk : split_terminal_io(std::move(request))) handle(std::move(chunk));
      }
      settle_unanswered();
      retry_parked();
    }
  }

 private:
  void count_dropped(uint64_t n = 1) { dropped_.fetch_add(n, std::memory_order_relaxed); }

  Parked& park(const SessionId& session, Clock::time_point now) {
    auto [it, made] = parked_.try_emplace(session);
    if (made) it->second = Parked{{}, now, now + limits_.first_backoff, limits_.first_backoff, {}};
    return it->second;
  }

  void handle(Request request) {
    const SessionId* session = terminal_io_session(request);
    if (!session) {
      auto outcome = connection_.deliver(request);
      // An unanswered request left: it is not counted, and its connection is let go.
      if (outcome == InputOutcome::unanswered) connection_.take_unanswered();
      if (outcome == InputOutcome::dropped || outcome == InputOutcome::backpressure) {
        count_dropped();
      }
      return;
    }
    if (auto it = parked_.find(*session); it != parked_.end()) {
      if (it->second.queue.size() >= limits_.parked_requests) {
        count_dropped();
      } else {
        it->second.queue.push_back(std::move(request));
      }
      return;
    }
    switch (connection_.deliver(request)) {
      case InputOutcome::done:
        break;
      case InputOutcome::dropped:
        count_dropped();
        break;
      case InputOutcome::backpressure: {
        SessionId key = *session;
        park(key, Clock::now()).queue.push_back(std::move(request));
        break;
      }
      case InputOutcome::unanswered: {
        SessionId key = *session;
        park(key, Clock::now()).unanswered = connection_.take_unanswered();
        break;
      }
    }
  }

  // Learns the fate of each unanswered request whose answer or end of connection has come. A
  // request refused with `backpressure` goes back to the head of its queue; any other fate
  // lets the session's held input go on.
  void settle_unanswered() {
    for (auto it = parked_.begin(); it != parked_.end();) {
      Parked& parked = it->second;
      if (parked.unanswered && readable_now(parked.unanswered->fd())) {
        auto outcome = parked.unanswered->settle();
        auto now = Clock::now();
        if (outcome == InputOutcome::backpressure) {
          parked.queue.push_front(std::move(parked.unanswered->request));
        } else if (outcome == InputOutcome::dropped) {
          count_dropped();
        }
        parked.unanswered.reset();
        parked.last_progress = now;
        parked.backoff = limits_.first_backoff;
        parked.next_retry =
            outcome == InputOutcome::backpressure ? now + limits_.first_backoff : now;
      }
      if (!parked.unanswered && parked.queue.empty()) {
        it = parked_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void retry_parked() {
    auto now = Clock::now();
    for (auto it = parked_.begin(); it != parked_.end();) {
      if (it->second.unanswered || it->second.next_retry > now || retry_one(it->second)) {
        ++it;
      } else {
        it = parked_.erase(it);
      }
    }
  }

  // Sends the held requests of one session from the head on; false once nothing is held any
  // more (all sent, or given up).
  bool retry_one(Parked& parked) {
    while (!parked.queue.empty()) {
      auto outcome = connection_.deliver(parked.queue.front());
      auto now = Clock::now();
      if (outcome == InputOutcome::backpressure) {
        if (now - parked.last_progress >= limits_.give_up_after) {
          count_dropped(parked.queue.size());
          return false;
        }
        parked.next_retry = now + parked.backoff;
        parked.backoff = std::min(parked.backoff * 2, limits_.max_backoff);
        return true;
      }
      if (outcome == InputOutcome::dropped) count_dropped();
      parked.queue.pop_front();
      parked.last_progress = now;
      parked.backoff = limits_.first_backoff;
      if (outcome == InputOutcome::unanswered) {
        parked.unanswered = connection_.take_unanswered();
        return true;
      }
    }
    return false;
  }

  InputConnection connection_;
  std::atomic<uint64_t>& dropped_;
  InputThreadLimits limits_;
  std::unordered_map<SessionId, Parked> parked_;
};

}  // namespace

void run_input_loop(InputQueue& queue, DaemonEndpoint endpoint, std::atomic<uint64_t>& dropped,
                    const InputThreadLimits& limits) {
  InputLoop(std::move(endpoint), dropped, limits).run(queue);
}

bool start_input_thread(std::shared_ptr<InputQueue> queue, DaemonEndpoint endpoint,
                        std::shared_ptr<std::atomic<uint64_t>> dropped,
                        std::shared_ptr<ThreadDone> done) {
  try {
    spawn_named_thread("wexl-ui-input", [queue, endpoint = std::move(endpoint), dropped,
                                         done]() mutable {
      {
        // Let go before the mark: once marked, the thread only returns.
        auto mine = std::move(queue);
        auto counter = std::move(dropped);
        run_input_loop(*mine, std::move(endpoint), *counter);
      }
      done->mark();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace wexl::ui
