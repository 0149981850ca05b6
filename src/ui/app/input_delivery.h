#pragma once
// One delivery of terminal input over the input thread's own connection, and the cutting of a
// long write into requests the daemon takes whole.

#include <cstddef>
#include <optional>
#include <vector>

#include "client/client.h"
#include "ui/app/daemon_endpoint.h"

namespace wexl::ui {

// Bytes of one session_write request at most.
inline constexpr size_t kInputChunkBytes = 65536;

// How one delivery attempt ended: delivered (or the session is gone), given up, or refused for
// now because the daemon's input queue of the session is full.
enum class InputOutcome { done, dropped, backpressure };

// A session_write longer than a chunk becomes consecutive writes of the next 65536 bytes each
// (the last one the rest); any other request stays one request.
std::vector<Request> split_terminal_io(Request request);

// The input thread's connection. Sends one request without idempotency key, opening the
// connection first when there is none (one more try after 100 ms).
//
// Input is not idempotent: a broken connection is sent over again only when nothing of the
// frame had left, except a size change, which may arrive twice. A time-out drops the request.
class InputConnection {
 public:
  static constexpr std::chrono::seconds kTimeout{5};
  static constexpr std::chrono::milliseconds kReconnectPause{100};

  explicit InputConnection(DaemonEndpoint endpoint) : endpoint_(std::move(endpoint)) {}
  InputOutcome deliver(const Request& request);

 private:
  bool ensure_connected();

  DaemonEndpoint endpoint_;
  std::optional<DaemonClient> connection_;
};

}  // namespace wexl::ui
