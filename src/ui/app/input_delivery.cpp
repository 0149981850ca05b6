/*
 * Delivers one terminal input request over a connection kept across calls and classifies how it
 * ended. Any failure drops that connection. A request sent whole whose answer did not come in time
 * is handed back with its connection, which settle later reads for the late answer.
 */
#include "ui/app/input_delivery.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace wexl::ui {
namespace {

bool is_time_out(const OsError& error) {
  int value = error.code.value();
  return error.code.category() == std::generic_category() &&
         (value == EAGAIN || value == EWOULDBLOCK || value == ETIMEDOUT);
}

InputOutcome outcome_of(ResponseFrame frame) {
  auto result = into_result(std::move(frame));
  if (result) return InputOutcome::done;
  switch (result.error().code) {
    case ErrorCode::disconnected:
    case ErrorCode::not_found:
      return InputOutcome::done;  // the session is gone: nobody to deliver to
    case ErrorCode::backpressure:
      return InputOutcome::backpressure;
    default:
      return InputOutcome::dropped;
  }
}

}  // namespace

std::vector<Request> split_terminal_io(Request request) {
  auto* write = std::get_if<request::SessionWrite>(&request);
  // Non-writes and writes of at most 65536 bytes pass through unchanged.
  if (!write || write->bytes.size() <= kInputChunkBytes) return {std::move(request)};
  std::vector<Request> chunks;
  const auto& bytes = write->bytes;
  // 150000 bytes become writes of 65536, 65536 and 18928 bytes.
  for (size_t at = 0; at < bytes.size(); at += kInputChunkBytes) {
    size_t end = std::min(bytes.size(), at + kInputChunkBytes);
    chunks.push_back(request::SessionWrite{
        write->session_id, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + end)});
  }
  return chunks;
}

InputOutcome UnansweredRequest::settle() {
  auto answer = connection.late_answer();
  return answer ? outcome_of(*std::move(answer)) : InputOutcome::done;
}

bool InputConnection::ensure_connected() {
  if (connection_) return true;
  // Two tries to open, with the pause only before the second.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kReconnectPause);
    auto opened = open_daemon_connection(endpoint_, timeout_);
    if (opened) {
      connection_ = *std::move(opened);
      return true;
    }
  }
  return false;
}

InputOutcome InputConnection::deliver(const Request& request) {
  bool may_arrive_twice = std::holds_alternative<request::SessionResize>(request);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ensure_connected()) return InputOutcome::dropped;
    auto answer = connection_->exchange(request);
    if (answer) return outcome_of(*std::move(answer));
    const ExchangeError& failure = answer.error();
    // The whole frame left but no answer came: the daemon may still act on it, so its connection
    // is parked rather than reused.
    if (failure.request_complete && is_time_out(failure.error)) {
      unanswered_ = UnansweredRequest{request, *std::move(connection_)};
      connection_.reset();
      return InputOutcome::unanswered;
    }
    connection_.reset();
    if (is_time_out(failure.error)) return InputOutcome::dropped;
    // A write that left whole and then broke counts as delivered; one only partly written is
    // dropped, since sending it again could double it.
    if (failure.request_complete && !may_arrive_twice) return InputOutcome::done;
    if (failure.request_written && !may_arrive_twice) return InputOutcome::dropped;
  }
  return InputOutcome::dropped;
}

}  // namespace wexl::ui
