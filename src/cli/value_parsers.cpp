/*
 * Turns one command-line value into its typed ArgValue. parse_value hands the text to parse_typed,
 * which picks a parser by the argument's ValueType: ids go through their own type's parse, numbers
 * through parse_decimal with a ceiling per type, and words through an exact match against the
 * spec's word list. On failure, parse_value puts the reason behind a head that quotes an excerpt
 * of the value and the argument's display form.
 */
#include "cli/value_parsers.h"

#include <fmt/format.h>

#include <limits>

#include "proto/text.h"

namespace wexl::cli {
namespace {

// Shared by the three id kinds: the id type's own parse decides validity, and id_error_text turns
// its error into the reason.
template <class Id>
std::expected<ArgValue, std::string> parse_id(std::string_view text) {
  auto parsed = Id::parse(text);
  if (!parsed) return std::unexpected(id_error_text(parsed.error()));
  return ArgValue(std::move(*parsed));
}

std::expected<ArgValue, std::string> parse_typed(const ArgSpec& arg, std::string_view text) {
  switch (arg.type) {
    case ValueType::text:
      return ArgValue(std::string(text));
    case ValueType::session_id:
      return parse_id<SessionId>(text);
    case ValueType::message_id:
      return parse_id<MessageId>(text);
    case ValueType::idempotency_key:
      return parse_id<IdempotencyKey>(text);
    case ValueType::count: {
      // A count may take the whole uint64_t range, and the ceiling check in parse_decimal keeps it
      // from wrapping.
      auto n = parse_decimal(text, std::numeric_limits<uint64_t>::max());
      if (!n) return std::unexpected(n.error());
      return ArgValue(*n);
    }
    case ValueType::size: {
      // Capped at 65535 before the narrowing cast, so the cast never drops bits.
      auto n = parse_decimal(text, std::numeric_limits<uint16_t>::max());
      if (!n) return std::unexpected(n.error());
      return ArgValue(static_cast<uint16_t>(*n));
    }
    case ValueType::word:
      break;
  }
  for (size_t i = 0; i < arg.words.size(); ++i) {
    // Matching is exact and case-sensitive. The WordIndex points into the spec's own word array,
    // so the value is only usable while that spec lives.
    if (arg.words[i].word == text) return ArgValue(WordIndex{arg.words.data(), i});
  }
  std::string list;
  for (const auto& w : arg.words) list += (list.empty() ? "" : ", ") + std::string(w.word);
  // Starts with a newline instead of a colon because parse_value appends it straight to its head;
  // the words "a" and "b" give "\n  [possible values: a, b]".
  return std::unexpected("\n  [possible values: " + list + "]");
}

}  // namespace

std::expected<uint64_t, std::string> parse_decimal(std::string_view text, uint64_t max) {
  std::string_view digits = text;
  // Only one leading plus is dropped; a minus sign or a second plus then fails the digit check.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::unexpected("expected a whole number in decimal digits");
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected("expected a whole number in decimal digits");
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests whether value*10+digit would exceed max, without overflowing. With max 65535 and value
    // 6553, digit 6 gives (65535-6)/10 = 6552 < 6553, so 65536 is refused; digit 5 gives 6553,
    // which is not greater, so 65535 passes.
    if (value > (max - digit) / 10) {
      // The refusal quotes the value before this reason; a number too long to show whole is
      // not repeated here.
      bool whole = text::excerpt_for_line(text) == text;
      return std::unexpected(
          fmt::format("{} is not in 0..={}", whole ? std::string(text) : "the number", max));
    }
    value = value * 10 + digit;
  }
  return value;
}

std::expected<ArgValue, std::string> parse_value(const ArgSpec& arg, std::string_view text) {
  auto value = parse_typed(arg, text);
  if (value) return value;
  std::string head =
      fmt::format("invalid value '{}' for '{}'", text::excerpt_for_line(text), arg.display());
  // A word list's refusal continues on its own line; the other reasons follow a colon.
  if (arg.type == ValueType::word) return std::unexpected(head + value.error());
  return std::unexpected(head + ": " + value.error());
}

}  // namespace wexl::cli
