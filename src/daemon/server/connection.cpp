#include "daemon/server/connection.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "daemon/handlers/dispatcher.h"
#include "daemon/server/unix_socket.h"
#include "proto/frame_io.h"
#include "proto/text.h"
#include "proto/utf8.h"

namespace wexl {
namespace connection {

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

}  // namespace connection

namespace {

bool write_frame(int fd, const ResponseFrame& frame) {
  return send_line(fd, frame_line(frame)).has_value();
}

}  // namespace

void handle_connection(std::shared_ptr<DaemonState> state, UniqueFd socket) {
  auto writer = unix_socket::duplicate(socket.get());
  if (!writer) return;
  LineReader reader(std::move(socket));

  std::string line;
  while (true) {
    auto n = reader.read_line(line, kMaxFrameLineBytes + 1);
    if (!n || *n == 0) return;
    // The length is judged before the encoding: a line cut at the ceiling may end inside a
    // character, and an over-long line is always answered.
    if (line.size() > kMaxFrameLineBytes) {
      write_frame(writer->get(), connection::frame_error(0, "RPC frame exceeds 2 MiB limit"));
      return;
    }
    if (!is_valid_utf8(line)) return;

    auto frame = json::from_json<RequestFrame>(text::trim(line));
    if (!frame) {
      write_frame(writer->get(),
                  connection::frame_error(0, "invalid RPC JSON: " + frame.error().text()));
      continue;
    }
    if (frame->schema_version != kSchemaVersion) {
      auto answer =
          connection::frame_error(frame->request_id,
                                  fmt::format("unsupported RPC schema_version {} (wexld speaks {})",
                                              frame->schema_version, kSchemaVersion),
                                  std::string(connection::kVersionHint));
      if (!write_frame(writer->get(), answer)) return;
      continue;
    }
    if (std::holds_alternative<request::Subscribe>(frame->request)) {
      connection::run_subscription(std::move(state), std::move(reader), *std::move(writer), *frame);
      return;
    }
    // Only the operation's name is logged: request members can hold secrets.
    spdlog::debug("request {} op={}", frame->request_id, request_op(frame->request));
    ResponseFrame answer = handle_request(state, *std::move(frame));
    if (!write_frame(writer->get(), answer)) return;
  }
}

}  // namespace wexl
