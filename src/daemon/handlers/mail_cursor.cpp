/*
 * Reads and writes the cursors of paged mail listings. parse checks only the form, splitting the
 * text into a creation time and a place, which is either a stored order or a message id. resolve
 * turns a parsed cursor into a MailCursor and consults the database only for the message-id form.
 * text_of writes the numeric form that parse reads back as a stored order.
 */
#include "daemon/handlers/mail_cursor.h"

#include <fmt/format.h>

#include <charconv>

#include "daemon/handlers/handler_util.h"
#include "proto/text.h"

namespace wexl::mail_cursor {
namespace {

// A decimal number of digits only (no sign, no space) that fits a signed 64-bit value.
std::optional<int64_t> whole_number(std::string_view text) {
  // from_chars accepts a leading '-', so the first character must be a digit: "-5" and " 5" are
  // both refused.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int64_t value = 0;
  auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow gives a non-zero errc, and any trailing character leaves stop short. Both "12x" and a
  // value past the int64 maximum are refused.
  if (error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<std::optional<Parsed>, StructuredError> parse(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto refused = [&] {
    return std::unexpected(
        invalid_argument(fmt::format("invalid mail cursor '{}'", text::excerpt_for_line(*text))));
  };
  // The text splits at the first dot: "1700.42" gives time "1700" and place "42".
  size_t dot = text->find('.');
  if (dot == std::string::npos) return refused();
  std::string_view time = std::string_view(*text).substr(0, dot);
  std::string_view place = std::string_view(*text).substr(dot + 1);
  auto created = whole_number(time);
  if (!created) return refused();
  // A place of digits only is read as a stored order, never as a message id.
  if (auto order = whole_number(place)) return Parsed{*created, *order, *text};
  auto id = MessageId::parse(place);
  if (!id) return refused();
  return Parsed{*created, *std::move(id), *text};
}

std::expected<MailCursor, StructuredError> resolve(DaemonDb& db, const Parsed& cursor) {
  if (const auto* order = std::get_if<int64_t>(&cursor.place)) {
    return MailCursor{cursor.created_at_ms, *order};
  }
  // The lookup has three outcomes: a store error, no stored message (refused below), or its order.
  auto order = db.message_stored_order(std::get<MessageId>(cursor.place));
  if (!order) return std::unexpected(order.error().to_structured());
  if (!*order) {
    return std::unexpected(invalid_argument(
        fmt::format("mail cursor '{}' names a message that is no longer stored; list again "
                    "without a cursor",
                    text::excerpt_for_line(cursor.text))));
  }
  return MailCursor{cursor.created_at_ms, **order};
}

// For example, (1700, 42) gives "1700.42", which parse reads back as time 1700 and order 42.
std::string text_of(int64_t created_at_ms, int64_t stored_order) {
  return fmt::format("{}.{}", created_at_ms, stored_order);
}

}  // namespace wexl::mail_cursor
