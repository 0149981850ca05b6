#pragma once
// One client connection of the daemon, run on its own "reviv-conn" thread: frame lines in,
// one answer line per frame out; a `subscribe` frame turns the connection into an event stream
// for good.

#include <memory>
#include <optional>
#include <string>

#include "daemon/server/line_reader.h"
#include "daemon/state/state.h"
#include "daemon/sys/unique_fd.h"
#include "proto/rpc_frame.h"

namespace wexl {

// Runs the connection on `socket` to its end.
void handle_connection(std::shared_ptr<DaemonState> state, UniqueFd socket);

namespace connection {

// The answer to a frame that cannot be served: `invalid_argument`, not retryable.
ResponseFrame frame_error(uint64_t request_id, std::string message,
                          std::optional<std::string> hint = std::nullopt);

// Streams events to a subscribed connection until it ends. `reader` still holds whatever the
// client sent after its subscribe line; `writer` carries the snapshot answer and the events.
void run_subscription(std::shared_ptr<DaemonState> state, LineReader reader, UniqueFd writer,
                      const RequestFrame& frame);

}  // namespace connection
}  // namespace wexl
