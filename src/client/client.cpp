/*
 * Speaks the daemon's line-framed protocol over one Unix socket. Each request goes out as one
 * frame line through the writer descriptor, and the answer comes back through a LineReader on a
 * duplicate of that socket. exchange numbers the requests and counts the bytes sent, so a caller
 * can tell whether a failed request may have reached the daemon; read_answer checks the answer's
 * schema and id. round_trip and call narrow these results to plain errors. subscribe closes the
 * sending side and hands the reader to an EventSubscription, which decodes event frames under the
 * same line bound.
 */
#include "client/client.h"

#include <fmt/format.h>
#include <sys/socket.h>

#include <cerrno>
#include <limits>
#include <string>

#include "client/daemon_start.h"
#include "client/unix_socket.h"
#include "proto/frame_io.h"
#include "proto/text.h"

namespace wexl {
namespace {

// Reads one frame line into `line` with the same 2 MiB bound the daemon keeps for requests. A
// longer line breaks the connection: its rest would otherwise be read as the next frame.
std::expected<void, OsError> read_frame_line(LineReader& reader, std::string& line) {
  // Asking for one byte over the limit is what tells an over-long line apart from one exactly at
  // the limit.
  auto n = reader.read_line(line, kMaxFrameLineBytes + 1);
  if (!n) return std::unexpected(os_error(n.error()));
  // Zero bytes means the connection reached end of input before any byte of a new line.
  if (*n == 0) {
    return std::unexpected(os_error(std::errc::connection_aborted, "reviv closed the connection"));
  }
  if (line.size() > kMaxFrameLineBytes) {
    ::shutdown(reader.fd(), SHUT_RDWR);
    return std::unexpected(
        os_error(std::errc::bad_message, "reviv sent a frame line over the 2 MiB limit"));
  }
  return {};
}

}  // namespace

namespace client {

bool reply_matches(const ResponseFrame& frame, uint64_t request_id) {
  if (frame.schema_version != kSchemaVersion) return false;
  return frame.request_id == request_id || (frame.request_id == 0 && !frame.ok);
}

std::expected<ResponseFrame, OsError> decode_response_line(std::string_view line) {
  auto frame = json::from_json<ResponseFrame>(line);
  if (!frame) return std::unexpected(os_error(std::errc::bad_message, frame.error().text()));
  return *std::move(frame);
}

}  // namespace client

std::expected<DaemonClient, OsError> DaemonClient::from_socket(UniqueFd socket) {
  // The writer is a separate close-on-exec descriptor for the same socket, so subscribe can drop
  // it while the reader keeps the connection open.
  auto writer = unix_socket::duplicate(socket.get());
  if (!writer) return std::unexpected(writer.error());
  return DaemonClient(LineReader(std::move(socket)), *std::move(writer));
}

std::expected<DaemonClient, OsError> DaemonClient::connect_only(const WexlPaths& paths) {
  auto socket = unix_socket::connect(paths.socket_path);
  if (!socket) return std::unexpected(socket.error());
  return from_socket(*std::move(socket));
}

std::expected<DaemonClient, OsError> DaemonClient::connect_or_start(const WexlPaths& paths) {
  if (auto running = client::ensure_daemon_running(paths); !running) {
    return std::unexpected(running.error());
  }
  return connect_only(paths);
}

std::expected<void, OsError> DaemonClient::set_rpc_timeout(
    std::optional<std::chrono::milliseconds> timeout) {
  // A zero timeval means no time-out to setsockopt, so a zero duration is refused instead of
  // quietly clearing the time-out; negative durations are refused as well.
  if (timeout && timeout->count() <= 0) {
    return std::unexpected(
        os_error(std::errc::invalid_argument, "cannot set a 0 duration timeout"));
  }
  // The send time-out is set first; if that fails, the receive time-out is left as it was.
  if (auto sent = unix_socket::set_send_timeout(writer_.get(), timeout); !sent) return sent;
  return unix_socket::set_receive_timeout(reader_.fd(), timeout);
}

std::expected<ResponseFrame, OsError> DaemonClient::round_trip(
    const Request& request, const std::optional<IdempotencyKey>& key) {
  auto answer = exchange(request, key);
  if (!answer) return std::unexpected(std::move(answer.error().error));
  return *std::move(answer);
}

std::expected<ResponseFrame, ExchangeError> DaemonClient::exchange(
    const Request& request, const std::optional<IdempotencyKey>& key) {
  uint64_t request_id = next_request_id_;
  // Ids start at 1 and stop growing at the uint64_t maximum instead of wrapping to 0, the id that
  // reply_matches accepts for the daemon's answer to an undecodable line.
  if (next_request_id_ != std::numeric_limits<uint64_t>::max()) ++next_request_id_;
  // Recorded before sending, so late_answer can match a reply to this request even after this
  // exchange has failed.
  last_request_id_ = request_id;

  RequestFrame frame{kSchemaVersion, request_id, key, request};
  size_t written = 0;
  int send_errno = 0;
  // Counts the bytes that left and keeps the errno of a failed send, so the error can say whether
  // the daemon may have received part of the request.
  auto counting_send = [&](int fd, const void* data, size_t size) {
    ssize_t n = send_no_sigpipe(fd, data, size);
    if (n > 0) written += static_cast<size_t>(n);
    if (n < 0) send_errno = errno;
    return n;
  };
  if (auto sent = send_line(writer_.get(), frame_line(frame), counting_send); !sent) {
    // When no send reported an errno, io_error stands in as the code.
    std::error_code code = send_errno != 0 ? std::error_code(send_errno, std::generic_category())
                                           : std::make_error_code(std::errc::io_error);
    return std::unexpected(ExchangeError{OsError{code, sent.error().message}, written > 0});
  }
  auto answer = read_answer(request_id);
  // Any failure after a complete send marks the request as both written and complete.
  if (!answer) return std::unexpected(ExchangeError{std::move(answer.error()), true, true});
  return *std::move(answer);
}

std::expected<ResponseFrame, OsError> DaemonClient::late_answer() {
  return read_answer(last_request_id_);
}

std::expected<ResponseFrame, OsError> DaemonClient::read_answer(uint64_t request_id) {
  std::string line;
  if (auto read = read_frame_line(reader_, line); !read) return std::unexpected(read.error());
  // Trimmed so that the line's newline does not reach the JSON decoder.
  auto answer = client::decode_response_line(text::trim(line));
  if (!answer) return std::unexpected(answer.error());
  if (!client::reply_matches(*answer, request_id)) {
    return std::unexpected(os_error(
        std::errc::bad_message,
        fmt::format("reviv reply mismatch (schema {} / request {}, expected {} / {})",
                    answer->schema_version, answer->request_id, kSchemaVersion, request_id)));
  }
  return *std::move(answer);
}

std::expected<ResponseData, StructuredError> DaemonClient::call(
    const Request& request, const std::optional<IdempotencyKey>& key) {
  auto answer = round_trip(request, key);
  // Every transport or framing failure becomes disconnected, with the OS message as its text.
  if (!answer)
    return std::unexpected(make_error(ErrorCode::disconnected, answer.error().message, true));
  return into_result(*std::move(answer));
}

std::expected<std::pair<WorkspaceSnapshot, EventSubscription>, StructuredError>
DaemonClient::subscribe(DaemonClient client, bool is_ui, int64_t after_seq) {
  auto payload = client.call(request::Subscribe{is_ui, after_seq});
  if (!payload) return std::unexpected(payload.error());
  auto* snapshot = std::get_if<response_data::Snapshot>(&*payload);
  if (!snapshot) {
    return std::unexpected(
        make_error(ErrorCode::io, "expected Snapshot response on Subscribe", true));
  }
  // Only the reader keeps the socket from here on; the subscription never sends.
  client.writer_.reset();
  // A flood of output arrives as lines of several times its size: one read takes many of them.
  client.reader_.grow_buffer(kEventReadBytes);
  // Only the reader moves into the subscription; the rest of the client, including its request
  // counters, is discarded.
  return std::pair{std::move(snapshot->value), EventSubscription(std::move(client.reader_))};
}

std::optional<EventFrame> EventSubscription::next_event() {
  // A read failure, end of input and an over-long line all end the stream with nullopt; an
  // over-long line also shuts the socket down.
  if (!read_frame_line(reader_, line_)) return std::nullopt;
  auto frame = json::from_json<EventFrame>(text::trim(line_));
  if (!frame) return std::nullopt;
  return *std::move(frame);
}

}  // namespace wexl
