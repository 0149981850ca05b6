#pragma once
// The three frames of the wire: one request, its one answer, and the events of a subscribed
// connection. Each travels as one line of compact JSON.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "proto/error_json.h"
#include "proto/rpc_event.h"
#include "proto/rpc_request.h"
#include "proto/rpc_response.h"

namespace wexl {

inline constexpr uint32_t kSchemaVersion = 1;

struct RequestFrame {
  uint32_t schema_version = kSchemaVersion;
  uint64_t request_id = 0;
  std::optional<IdempotencyKey> idempotency_key;
  Request request;
  bool operator==(const RequestFrame&) const = default;
};

struct ResponseFrame {
  uint32_t schema_version = kSchemaVersion;
  uint64_t request_id = 0;
  bool ok = false;
  std::optional<ResponseData> data;
  std::optional<StructuredError> error;
  bool operator==(const ResponseFrame&) const = default;
};

struct EventFrame {
  int64_t seq = 0;
  DaemonEvent payload;
  bool operator==(const EventFrame&) const = default;
};

// The payload of an answer, or its error; a frame that lacks what its `ok` calls for becomes
// a retryable io error.
std::expected<ResponseData, StructuredError> into_result(ResponseFrame frame);

// The frame's line: its compact JSON text and one line feed.
template <class Frame>
std::string frame_line(const Frame& frame);

}  // namespace wexl

namespace wexl::json {

template <>
struct RecordInfo<RequestFrame> {
  using R = RequestFrame;
  static constexpr std::string_view expecting = "struct RequestFrame";
  static constexpr std::array fields{
      field<&R::schema_version>("schema_version"),
      field<&R::request_id>("request_id"),
      field<&R::idempotency_key>("idempotency_key", Presence::optional, Omit::when_none),
      field<&R::request>("request"),
  };
};
WEXL_JSON_EXTERN_CODEC(RequestFrame);
template <>
struct RecordInfo<ResponseFrame> {
  using R = ResponseFrame;
  static constexpr std::string_view expecting = "struct ResponseFrame";
  static constexpr std::array fields{
      field<&R::schema_version>("schema_version"),
      field<&R::request_id>("request_id"),
      field<&R::ok>("ok"),
      field<&R::data>("data", Presence::optional, Omit::when_none),
      field<&R::error>("error", Presence::optional, Omit::when_none),
  };
};
WEXL_JSON_EXTERN_CODEC(ResponseFrame);
template <>
struct RecordInfo<EventFrame> {
  static constexpr std::string_view expecting = "struct EventFrame";
  static constexpr std::array fields{field<&EventFrame::seq>("seq"),
                                     field<&EventFrame::payload>("payload")};
};
WEXL_JSON_EXTERN_CODEC(EventFrame);

}  // namespace wexl::json

namespace wexl {

// A frame line's expected length, so that its buffer is sized once: byte strings take up to
// four characters a byte, the rest of a frame rarely more than a few hundred.
inline size_t expected_line_size(const RequestFrame& frame) {
  if (const auto* write = std::get_if<request::SessionWrite>(&frame.request)) {
    return 256 + 4 * write->bytes.size();
  }
  return 256;
}
inline size_t expected_line_size(const EventFrame& frame) {
  if (const auto* output = std::get_if<daemon_event::PtyOutput>(&frame.payload)) {
    return 256 + 4 * output->bytes.size();
  }
  return 256;
}
inline size_t expected_line_size(const ResponseFrame& frame) {
  if (frame.data) {
    if (const auto* output = std::get_if<response_data::SessionOutput>(&*frame.data)) {
      return 256 + 4 * output->bytes.size() + 2 * output->text.size();
    }
  }
  return 256;
}

// Appends the frame's line (compact JSON and a line feed) to `out`.
template <class Frame>
void append_frame_line(std::string& out, const Frame& frame) {
  out.reserve(out.size() + expected_line_size(frame));
  json::Writer w(out);
  json::Codec<Frame>::write(w, frame);
  out += '\n';
}

template <class Frame>
std::string frame_line(const Frame& frame) {
  std::string line;
  append_frame_line(line, frame);
  return line;
}

}  // namespace wexl
