/*
 * Serves one client connection as a loop of request lines and answer lines. Requests are read
 * through a LineReader on one descriptor, and every answer goes out on the separate `writer`
 * descriptor. Each line passes, in order, a length cap, a UTF-8 check, JSON parsing and a schema
 * check. A `subscribe` frame is then handed to run_subscription, and any other frame goes to
 * handle_request. `refuse` serves connections that never reach this loop: it reads their first
 * line only to echo its request id.
 */
#include "daemon/server/connection.h"

#include <fmt/format.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "daemon/handlers/dispatcher.h"
#include "proto/frame_io.h"
#include "proto/text.h"
#include "proto/utf8.h"

namespace wexl {
namespace connection {

// Attached only to schema-version mismatches, where the client and the daemon disagree on the
// protocol.
constexpr std::string_view kVersionHint =
    "Restart wexld so the CLI, GUI, and daemon run the same wexl build.";

ResponseFrame frame_error(uint64_t request_id, std::string message,
                          std::optional<std::string> hint) {
  ResponseFrame frame;
  frame.request_id = request_id;
  frame.ok = false;
  frame.error = make_error(ErrorCode::invalid_argument, std::move(message), false, std::move(hint));
  return frame;
}

std::string over_limit_line(uint64_t request_id, size_t size, std::string_view op, bool succeeded) {
  // Example: an answer line of 3,145,728 bytes is reported as "3.0 MiB". The limit is printed in
  // whole MiB by integer division.
  constexpr double kMiB = 1024.0 * 1024.0;
  std::string message =
      fmt::format("the answer to {} would take {:.1f} MiB, over the {} MiB frame line limit{}", op,
                  static_cast<double>(size) / kMiB, kMaxFrameLineBytes / (1024 * 1024),
                  succeeded ? "; the request itself succeeded" : "");
  spdlog::warn("{}", message);
  return frame_line(frame_error(request_id, std::move(message)));
}

std::string answer_line(const ResponseFrame& answer, std::string_view op) {
  std::string line = frame_line(answer);
  // The whole line is measured as frame_line builds it, not just the payload.
  if (line.size() <= kMaxFrameLineBytes) return line;
  // The error keeps the request id, and through `succeeded` it tells the client whether the
  // request itself took effect.
  return over_limit_line(answer.request_id, line.size(), op, answer.ok);
}

namespace {

// Reads what the client sends within `wait`, up to its first line or `limit` bytes.
std::string first_bytes(int fd, std::chrono::milliseconds wait, size_t limit) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + wait;
  // The loop also stops at the deadline, on a poll or recv failure, or when the peer closes. The
  // limit is checked before each recv, so `got` can pass it by up to 4095 bytes.
  while (got.find('\n') == std::string::npos && got.size() < limit) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    // A deadline already passed is clamped to 0, so poll only checks readiness once instead of
    // blocking.
    int rc = ::poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) break;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace

void refuse(UniqueFd socket, const std::string& message, std::chrono::milliseconds wait) {
  constexpr size_t kRequestPeekBytes = 64 * 1024;
  int fd = socket.get();
  std::string got = first_bytes(fd, wait, kRequestPeekBytes);
  // The id stays 0 unless a complete, valid UTF-8 line parses as a request.
  uint64_t request_id = 0;
  if (size_t end = got.find('\n'); end != std::string::npos) {
    std::string_view line = std::string_view(got).substr(0, end);
    if (is_valid_utf8(line)) {
      if (auto frame = json::from_json<RequestFrame>(text::trim(line))) {
        request_id = frame->request_id;
      }
    }
  }
  ResponseFrame answer;
  answer.request_id = request_id;
  answer.ok = false;
  answer.error = make_error(ErrorCode::io, message, true);
  // A fresh socket's buffer holds the short answer whole, so the send never waits.
  std::string line = frame_line(answer);
  (void)::send(fd, line.data(), line.size(), MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
  // Whatever else is queued is read away: closing over unread bytes would reset the client.
  char sink[4096];
  // Draining stops at end of stream or as soon as nothing is queued, because the read never
  // blocks.
  while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace connection

namespace {

bool write_frame(int fd, const ResponseFrame& frame) {
  return send_line(fd, frame_line(frame)).has_value();
}

}  // namespace

void handle_connection(std::shared_ptr<DaemonState> state, UniqueFd socket, UniqueFd writer) {
  LineReader reader(std::move(socket));

  std::string line;
  while (true) {
    // Allowing one byte past the ceiling lets a line of exactly the limit pass while a longer one
    // is detected.
    auto n = reader.read_line(line, kMaxFrameLineBytes + 1);
    // A read failure or end of stream ends the connection silently.
    if (!n || *n == 0) return;
    // The length is judged before the encoding: a line cut at the ceiling may end inside a
    // character, and an over-long line is always answered.
    if (line.size() > kMaxFrameLineBytes) {
      write_frame(writer.get(), connection::frame_error(0, "RPC frame exceeds 2 MiB limit"));
      return;
    }
    // Invalid UTF-8 gets no answer; the connection is simply dropped.
    if (!is_valid_utf8(line)) return;

    auto frame = json::from_json<RequestFrame>(text::trim(line));
    if (!frame) {
      write_frame(writer.get(),
                  connection::frame_error(0, "invalid RPC JSON: " + frame.error().text()));
      // The id cannot be read from unparsable JSON, so the error goes out under id 0 and reading
      // continues. A failed write here is ignored.
      continue;
    }
    if (frame->schema_version != kSchemaVersion) {
      auto answer =
          connection::frame_error(frame->request_id,
                                  fmt::format("unsupported RPC schema_version {} (wexld speaks {})",
                                              frame->schema_version, kSchemaVersion),
                                  std::string(connection::kVersionHint));
      if (!write_frame(writer.get(), answer)) return;
      continue;
    }
    if (std::holds_alternative<request::Subscribe>(frame->request)) {
      // True means the stream has ended. False means the snapshot was too large, so requests are
      // read again from the same reader.
      if (connection::run_subscription(state, reader, writer, *frame)) return;
      continue;
    }
    // Only the operation's name is logged: request members can hold secrets.
    std::string_view op = request_op(frame->request);
    spdlog::debug("request {} op={}", frame->request_id, op);
    ResponseFrame answer = handle_request(state, *std::move(frame));
    // An answer over the line limit is replaced by its error, and a failed send ends the
    // connection.
    if (!send_line(writer.get(), connection::answer_line(answer, op))) return;
  }
}

}  // namespace wexl
