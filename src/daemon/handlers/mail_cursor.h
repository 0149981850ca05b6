#pragma once
// The cursor of a paged mail listing: the place, by creation time and then by the order
// messages were stored in, where the next page goes on. It is written "<created_at_ms>.<order>"
// and carries the place itself, so a page goes on exactly even when the message that stood
// there has been removed meanwhile (its session closed). The older form
// "<created_at_ms>.<message id>" is still read while that message is stored.

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "daemon/store/db.h"
#include "proto/error.h"
#include "proto/ids.h"

namespace wexl::mail_cursor {

// A cursor as written, checked for its form but not yet placed.
struct Parsed {
  int64_t created_at_ms = 0;
  std::variant<int64_t, MessageId> place;  // a stored order, or a message of the older form
  std::string text;                        // as the request gave it, for errors
};

// The cursor of `text`, none for none; a text of neither form (negative numbers, a part that
// is no message id, anything around the two parts) is refused with the text quoted, cut.
std::expected<std::optional<Parsed>, StructuredError> parse(const std::optional<std::string>& text);

// The place the cursor names; a cursor of the older form whose message is no longer stored
// names none, and is refused.
std::expected<MailCursor, StructuredError> resolve(DaemonDb& db, const Parsed& cursor);

// The cursor of the place of a stored message.
std::string text_of(int64_t created_at_ms, int64_t stored_order);

}  // namespace wexl::mail_cursor
