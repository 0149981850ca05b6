/*
 * Builds every reading error from fixed forms; each constructor leaves the position empty, and
 * text() appends one only when it has been set. The found texts describe what the reader met:
 * integers and floats in backticks, strings quoted and escaped. Messages therefore read the same
 * whichever path raised them.
 */
#include "proto/json_error.h"

#include <fmt/format.h>

#include <cmath>

#include "proto/text.h"

namespace wexl::json {

std::string JsonError::text() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

JsonError invalid_type(std::string_view found, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", found, expected), std::nullopt};
}

JsonError invalid_value(std::string_view found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", found, expected), std::nullopt};
}

JsonError invalid_length(uint64_t count, std::string_view expected) {
  return {fmt::format("invalid length {}, expected {}", count, expected), std::nullopt};
}

JsonError unknown_variant(std::string_view found, std::span<const std::string_view> names) {
  return {
      fmt::format("unknown variant `{}`, expected {}", text::excerpt(found), variant_list(names)),
      std::nullopt};
}

JsonError missing_field(std::string_view name) {
  return {fmt::format("missing field `{}`", name), std::nullopt};
}

JsonError duplicate_field(std::string_view name) {
  return {fmt::format("duplicate field `{}`", name), std::nullopt};
}

JsonError custom_error(std::string message) { return {std::move(message), std::nullopt}; }

std::string found_unsigned(uint64_t value) { return fmt::format("integer `{}`", value); }

std::string found_signed(int64_t value) { return fmt::format("integer `{}`", value); }

std::string found_float(double value) {
  std::string digits = fmt::format("{}", value);
  // Whole finite values get ".0" so they read as floating point: 3.0 formats as "3" and becomes
  // `3.0`. Exponent forms, infinities and NaN stay as formatted.
  if (std::isfinite(value) && digits.find_first_of(".e") == std::string::npos) digits += ".0";
  return fmt::format("floating point `{}`", digits);
}

std::string found_string(std::string_view value) {
  std::string out = "string \"";
  for (unsigned char c : text::excerpt(value)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string variant_list(std::span<const std::string_view> names) {
  // An empty table still yields a phrase, so the message reads "expected no variants".
  if (names.empty()) return "no variants";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string elements_in_sequence(size_t count) {
  // Only a count of exactly 1 is singular; 0 gives "0 elements in sequence".
  return count == 1 ? "1 element in sequence" : fmt::format("{} elements in sequence", count);
}

std::string with_elements(std::string_view expecting, size_t count) {
  return count == 1 ? fmt::format("{} with 1 element", expecting)
                    : fmt::format("{} with {} elements", expecting, count);
}

}  // namespace wexl::json
