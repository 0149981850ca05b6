#pragma once
// DaemonClient: one connection to the daemon's socket. A client sends one request frame and
// reads its one answer at a time, or gives its connection over to the event stream, which an
// EventSubscription then reads one event at a time.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "client/line_reader.h"
#include "daemon/store/paths.h"
#include "daemon/sys/os_error.h"
#include "daemon/sys/unique_fd.h"
#include "proto/rpc_frame.h"

namespace wexl {

class EventSubscription {
 public:
  // The next event frame; none when the stream ended, failed, or carried a line that is no
  // event frame (or is longer than a frame may be). The caller treats none as the end.
  std::optional<EventFrame> next_event();

 private:
  friend class DaemonClient;
  explicit EventSubscription(LineReader reader) : reader_(std::move(reader)) {}
  LineReader reader_;
  std::string line_;  // kept between frames, so that its room is made once
};

// The read size of an event stream.
inline constexpr size_t kEventReadBytes = 256 * 1024;

// A failed exchange, and whether any byte of the request frame had left before the failure. A
// request that was written may have been acted on although its answer never came; one that was
// not (no connection, or a peer already gone, which a Unix socket reports before a byte leaves)
// can be sent again without doing anything twice.
struct ExchangeError {
  OsError error;
  bool request_written = false;
  // The whole frame had left: the failure came while waiting for the answer.
  bool request_complete = false;
};

class DaemonClient {
 public:
  // Connects to the daemon's socket; never starts a daemon.
  static std::expected<DaemonClient, OsError> connect_only(const WexlPaths& paths);
  // Makes sure a daemon runs (starting one if needed), then connects.
  static std::expected<DaemonClient, OsError> connect_or_start(const WexlPaths& paths);
  // A client over a socket that is already connected to a daemon.
  static std::expected<DaemonClient, OsError> from_socket(UniqueFd socket);

  // Send and receive time-outs of the connection; none clears both, zero is refused.
  std::expected<void, OsError> set_rpc_timeout(std::optional<std::chrono::milliseconds> timeout);

  // Sends one request frame and reads the frame that answers it.
  std::expected<ResponseFrame, OsError> round_trip(
      const Request& request, const std::optional<IdempotencyKey>& key = std::nullopt);
  // The same exchange, telling a failure before the request left from one after.
  std::expected<ResponseFrame, ExchangeError> exchange(
      const Request& request, const std::optional<IdempotencyKey>& key = std::nullopt);
  // Reads the answer to the request sent last, after its exchange ran out of time; its fate
  // is known once the answer, or the end of the connection, arrives.
  std::expected<ResponseFrame, OsError> late_answer();
  // Readable when an answer (or the end of the connection) has arrived.
  int answer_fd() const { return reader_.fd(); }
  // The answer's payload, or the daemon's error; a broken exchange becomes `disconnected`.
  std::expected<ResponseData, StructuredError> call(
      const Request& request, const std::optional<IdempotencyKey>& key = std::nullopt);
  // Turns the connection into an event stream: the snapshot the daemon sends first, and the
  // subscription that reads what follows.
  static std::expected<std::pair<WorkspaceSnapshot, EventSubscription>, StructuredError> subscribe(
      DaemonClient client, bool is_ui, int64_t after_seq);

 private:
  DaemonClient(LineReader reader, UniqueFd writer)
      : reader_(std::move(reader)), writer_(std::move(writer)) {}

  std::expected<ResponseFrame, OsError> read_answer(uint64_t request_id);

  uint64_t next_request_id_ = 1;
  uint64_t last_request_id_ = 0;
  LineReader reader_;
  UniqueFd writer_;
};

namespace client {
// Whether an answer may stand for the request with id `request_id`: schema 1 and the same id,
// or id 0 with `ok` false (the daemon's answer to a line it could not decode).
bool reply_matches(const ResponseFrame& frame, uint64_t request_id);
// Reads one answer line already without its surrounding white space.
std::expected<ResponseFrame, OsError> decode_response_line(std::string_view line);
}  // namespace client

}  // namespace wexl
