#pragma once
// One delivery of terminal input over the input thread's own connection, and the cutting of a
// long write into requests the daemon takes whole.

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "client/client.h"
#include "ui/app/daemon_endpoint.h"

namespace wexl::ui {

// Bytes of one session_write request at most.
inline constexpr size_t kInputChunkBytes = 65536;

// How one delivery attempt ended: delivered (or the session is gone), given up before it
// reached the daemon (or refused by it), refused for now because the daemon's input queue of
// the session is full, or sent whole with its answer not yet come.
enum class InputOutcome { done, dropped, backpressure, unanswered };

// A session_write longer than a chunk becomes consecutive writes of the next 65536 bytes each
// (the last one the rest); any other request stays one request.
std::vector<Request> split_terminal_io(Request request);

// A request that left whole but whose answer did not come in time. The daemon may still act on
// it, so nothing of its session may go out on another connection until its fate is known: its
// own connection is kept to hear the answer, or the end of the connection.
struct UnansweredRequest {
  Request request;
  DaemonClient connection;

  // Readable once the fate is known.
  int fd() const { return connection.answer_fd(); }
  // The fate, once `fd` is readable: the answer's outcome, or `done` when the connection ended
  // or answered garbage (the daemon had the request; it is neither sent again nor counted).
  InputOutcome settle();
};

// The input thread's connection. Sends one request without idempotency key, opening the
// connection first when there is none (one more try after 100 ms).
//
// Input is not idempotent: a broken connection is sent over again only when nothing of the
// frame had left, except a size change, which may arrive twice. A write that left whole is
// never sent again: a broken connection after it counts as delivered, and an answer that does
// not come within the time-out leaves the request `unanswered` (see `take_unanswered`). A
// frame that could not be sent whole in time is dropped.
class InputConnection {
 public:
  static constexpr std::chrono::milliseconds kTimeout{5000};
  static constexpr std::chrono::milliseconds kReconnectPause{100};

  explicit InputConnection(DaemonEndpoint endpoint, std::chrono::milliseconds timeout = kTimeout)
      : endpoint_(std::move(endpoint)), timeout_(timeout) {}
  InputOutcome deliver(const Request& request);

  // After `unanswered`: the request and the connection it went out on. The next delivery opens
  // a new connection.
  std::optional<UnansweredRequest> take_unanswered() { return std::exchange(unanswered_, {}); }

 private:
  bool ensure_connected();

  DaemonEndpoint endpoint_;
  std::chrono::milliseconds timeout_;
  std::optional<DaemonClient> connection_;
  std::optional<UnansweredRequest> unanswered_;
};

}  // namespace wexl::ui
