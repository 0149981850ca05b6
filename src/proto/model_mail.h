#pragma once
// Mail between sessions: one stored message per recipient, and the exact bytes typed into a
// live recipient's terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "proto/ids.h"
#include "proto/json_enum.h"
#include "proto/model_session.h"

namespace wexl {

struct MailMessage {
  MessageId id;
  std::optional<SessionId> from_session_id;
  SessionId to_session_id;
  std::string body;
  int64_t created_at_ms = 0;
  std::optional<int64_t> acked_at_ms;
  bool operator==(const MailMessage&) const = default;
};

// Drops the characters that could steer a terminal: C0 controls but tab and line feed, DEL and
// the C1 controls.
std::string sanitize_injected_text(std::string_view text);
// A bracketed paste of the body; for an agent, prefixed with "[from <label>]: " and submitted
// with a carriage return.
std::string encode_injected_mail(const SessionKind& recipient, std::string_view sender_label,
                                 std::string_view body);

}  // namespace wexl

namespace wexl::json {
template <>
struct RecordInfo<MailMessage> {
  using R = MailMessage;
  static constexpr std::string_view expecting = "struct MailMessage";
  static constexpr std::array fields{
      field<&R::id>("id"),
      field<&R::from_session_id>("from_session_id", Presence::defaulted, Omit::when_none),
      field<&R::to_session_id>("to_session_id"),
      field<&R::body>("body"),
      field<&R::created_at_ms>("created_at_ms"),
      field<&R::acked_at_ms>("acked_at_ms", Presence::defaulted, Omit::when_none),
  };
};
WEXL_JSON_EXTERN_CODEC(MailMessage);
}  // namespace wexl::json
