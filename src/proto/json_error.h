#pragma once
// Reading errors of the wire's JSON forms. Their texts reach peers word for word, so every
// message is built here from fixed forms, and positions follow one rule: line from 1, column as
// the count of bytes of that line up to and including the byte at fault.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wexl::json {

struct Position {
  size_t line = 0;
  size_t column = 0;
  bool operator==(const Position&) const = default;
};

struct JsonError {
  std::string message;
  std::optional<Position> position;

  // The message, followed by " at line L column C" when the error has a position.
  std::string text() const;
};

// The error forms. `found` and `expected` are the words of the found and expected slots.
JsonError invalid_type(std::string_view found, std::string_view expected);
JsonError invalid_value(std::string_view found, std::string_view expected);
JsonError invalid_length(uint64_t count, std::string_view expected);
JsonError unknown_variant(std::string_view found, std::span<const std::string_view> names);
JsonError missing_field(std::string_view name);
JsonError duplicate_field(std::string_view name);
JsonError custom_error(std::string message);

// Found texts: what the reader met.
std::string found_unsigned(uint64_t value);
std::string found_signed(int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view value);

// "`a`", "`a` or `b`", or "one of `a`, `b`, `c`".
std::string variant_list(std::span<const std::string_view> names);
// "N elements in sequence", or "1 element in sequence".
std::string elements_in_sequence(size_t count);
// "struct R with N elements", or "... with 1 element".
std::string with_elements(std::string_view expecting, size_t count);

// Syntax messages of the JSON reader.
namespace syntax {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_code_point = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view unexpected_end_of_hex = "unexpected end of hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace syntax

}  // namespace wexl::json
