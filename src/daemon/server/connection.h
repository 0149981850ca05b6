#pragma once
// One client connection of the daemon, run on its own "reviv-conn" thread: frame lines in,
// one answer line per frame out; a `subscribe` frame turns the connection into an event stream
// for good.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/line_reader.h"
#include "daemon/state/state.h"
#include "daemon/sys/unique_fd.h"
#include "proto/rpc_frame.h"

namespace wexl {

// Runs the connection on `socket` to its end; `writer` is a duplicate of it that carries the
// answers (and the events, once subscribed).
void handle_connection(std::shared_ptr<DaemonState> state, UniqueFd socket, UniqueFd writer);

namespace connection {

// The answer to a frame that cannot be served: `invalid_argument`, not retryable.
ResponseFrame frame_error(uint64_t request_id, std::string message,
                          std::optional<std::string> hint = std::nullopt);

// The line of the answer to the request `op`. An answer longer than a frame line may be is
// never sent: the line then carries the error that says so, under the same request id.
std::string answer_line(const ResponseFrame& answer, std::string_view op);
// The line of that error, for an answer to `op` whose line would take `size` bytes;
// `succeeded` when the request itself was served and only its answer is lost.
std::string over_limit_line(uint64_t request_id, size_t size, std::string_view op, bool succeeded);

inline constexpr std::string_view kNoDescriptorLeft =
    "wexld has no file descriptor left for this connection; try again when other clients have "
    "closed theirs";
inline constexpr std::string_view kNoThreadLeft =
    "wexld cannot start a thread for this connection; try again later";

// Answers a connection the daemon cannot serve (no descriptor or thread left for it) with a
// retryable `io` error carrying `message`, then closes it. Waits up to `wait` for the request,
// so that the answer carries its id and the close does not reset the client before it read.
void refuse(UniqueFd socket, const std::string& message, std::chrono::milliseconds wait);

// Streams events to a subscribed connection until it ends; `writer` carries the snapshot
// answer and the events. Returns false when the snapshot could not be answered with (it would
// not fit a frame line) and the error went in its place: the connection then reads requests
// again from `reader`, which still holds whatever the client sent after its subscribe line.
bool run_subscription(std::shared_ptr<DaemonState> state, LineReader& reader, UniqueFd& writer,
                      const RequestFrame& frame);

}  // namespace connection
}  // namespace wexl
