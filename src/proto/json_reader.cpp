/*
 * Implements TextReader as a cursor, `index_`, moving over `text_`. peek_ws skips whitespace and
 * leaves the next byte unconsumed until eat. Each failure throws JsonError, with a line and column
 * that position_at works out from a byte offset. Scalars are decoded straight from the bytes.
 * Containers are stepped through with enter, next_element or next_key, colon, leave and end_array
 * or end_object, and enter counts depth in `remaining_depth_`. read_any buffers a whole value;
 * skip_value scans one without building it, keeping its open brackets on a heap vector;
 * try_read_byte_array is a shortcut for compact byte lists.
 */
#include "proto/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "proto/utf8.h"

namespace wexl::json {
namespace {

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Returns -1 for any byte that is not a hex digit; read_hex4 tests for that sign.
int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decides whether a number that from_chars found out of range overflowed (too large) rather
// than underflowed (too close to zero, which reads as zero).
bool overflows(std::string_view token) {
  // Called only after from_chars has reported the token out of range. For "1e400" the integer part
  // has one significant digit and the exponent is 400, so 1 + 400 > 0 and it overflows. For
  // "1e-400" the sum is 1 - 400, so it underflows to zero.
  size_t e = token.find_first_of("eE");
  std::string_view mantissa = token.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp = token.substr(e + 1);
    bool negative = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.remove_prefix(1);
    // Exponent digits are capped at one billion, so a very long exponent cannot overflow the long
    // long.
    for (char c : exp) exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
    if (negative) exponent = -exponent;
  }
  if (!mantissa.empty() && mantissa[0] == '-') mantissa.remove_prefix(1);
  size_t dot = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, dot);
  size_t first_nonzero = whole.find_first_not_of('0');
  if (first_nonzero != std::string_view::npos) {
    // The count of significant integer digits plus the exponent is the decimal magnitude; above
    // zero means the value is at least one, so the range error was too large.
    return static_cast<long long>(whole.size() - first_nonzero) + exponent > 0;
  }
  return exponent > 0 && dot == std::string_view::npos;
}

}  // namespace

// Only space, newline, tab and carriage return are skipped. On return the byte sits at `index_`,
// so eat consumes exactly it.
std::optional<uint8_t> TextReader::peek_ws() {
  while (index_ < text_.size()) {
    uint8_t c = static_cast<uint8_t>(text_[index_]);
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
    ++index_;
  }
  return std::nullopt;
}

Position TextReader::position_at(size_t end) const {
  std::string_view before = text_.substr(0, end);
  size_t last_newline = before.rfind('\n');
  size_t start_of_line = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  size_t line = 1;
  for (size_t i = 0; i < start_of_line; ++i) line += text_[i] == '\n';
  return {line, end - start_of_line};
}

// `index_ + 1` makes the column name the peeked byte itself; at the end of the text it is clamped
// to the last byte.
void TextReader::fail_peek(std::string_view message) const {
  throw JsonError{std::string(message), position_at(std::min(index_ + 1, text_.size()))};
}

void TextReader::fail_here(std::string_view message) const {
  throw JsonError{std::string(message), position_here()};
}

// Keeps the error's message and replaces its position with the current one.
void TextReader::fail_here(JsonError error) const {
  error.position = position_here();
  throw error;
}

// Each byte is consumed even when it mismatches, so the error points at the wrong byte.
void TextReader::read_ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= text_.size()) fail_here(syntax::eof_value);
    if (text_[index_++] != expected) fail_here(syntax::expected_ident);
  }
}

// With fewer than four bytes left, the cursor jumps to the end so the error names the last byte. A
// bad digit moves it past the whole group, so the error stands after the four bytes.
uint16_t TextReader::read_hex4() {
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    fail_here(syntax::eof_string);
  }
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = hex_value(static_cast<uint8_t>(text_[index_ + i]));
    if (digit < 0) {
      index_ += 4;
      fail_here(syntax::invalid_escape);
    }
    value = value * 16 + digit;
  }
  index_ += 4;
  return static_cast<uint16_t>(value);
}

// Starts just after the backslash; every simple escape appends one byte.
void TextReader::read_escape(std::string& out) {
  if (index_ >= text_.size()) fail_here(syntax::eof_string);
  char e = text_[index_++];
  switch (e) {
    case '"':
      out += '"';
      return;
    case '\\':
      out += '\\';
      return;
    case '/':
      out += '/';
      return;
    case 'b':
      out += '\b';
      return;
    case 'f':
      out += '\f';
      return;
    case 'n':
      out += '\n';
      return;
    case 'r':
      out += '\r';
      return;
    case 't':
      out += '\t';
      return;
    case 'u':
      break;
    default:
      fail_here(syntax::invalid_escape);
  }
  uint32_t code = read_hex4();
  if (code >= 0xDC00 && code <= 0xDFFF) fail_here(syntax::lone_surrogate);
  if (code >= 0xD800 && code <= 0xDBFF) {
    for (char expected : {'\\', 'u'}) {
      if (index_ >= text_.size()) fail_here(syntax::eof_string);
      if (text_[index_++] != expected) fail_here(syntax::unexpected_end_of_hex);
    }
    uint32_t low = read_hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail_here(syntax::lone_surrogate);
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, code);
}

// Raw bytes are copied unchanged and decoded escapes are appended. UTF-8 validity is checked once,
// on the whole result at the closing quote, so that error stands after the quote.
std::string TextReader::read_string_body() {
  std::string out;
  while (true) {
    if (index_ >= text_.size()) fail_here(syntax::eof_string);
    uint8_t c = static_cast<uint8_t>(text_[index_]);
    if (c == '"') {
      ++index_;
      if (!is_valid_utf8(out)) fail_here(syntax::invalid_code_point);
      return out;
    }
    ++index_;
    if (c == '\\') {
      read_escape(out);
    } else if (c < 0x20) {
      fail_here(syntax::control_character);
    } else {
      out += static_cast<char>(c);
    }
  }
}

void TextReader::skip_string_body() {
  while (true) {
    if (index_ >= text_.size()) fail_here(syntax::eof_string);
    uint8_t c = static_cast<uint8_t>(text_[index_++]);
    if (c == '"') return;
    if (c < 0x20) fail_here(syntax::control_character);
    if (c != '\\') continue;
    if (index_ >= text_.size()) fail_here(syntax::eof_string);
    char e = text_[index_++];
    if (e == 'u') {
      read_hex4();
    } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
      fail_here(syntax::invalid_escape);
    }
  }
}

// Precondition: `index_` stands at '-' or a digit, since that byte is read unchecked.
Value TextReader::read_number() {
  size_t start = index_;
  bool negative = text_[index_] == '-';
  if (negative) ++index_;
  if (index_ >= text_.size()) fail_here(syntax::eof_value);
  uint8_t first = static_cast<uint8_t>(text_[index_++]);
  // A leading zero may not be followed by a digit; "01" fails at the '1'.
  if (first == '0') {
    if (auto c = index_ < text_.size() ? std::optional<uint8_t>(text_[index_]) : std::nullopt;
        c && is_digit(*c)) {
      fail_peek(syntax::invalid_number);
    }
  } else if (is_digit(first)) {
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  } else {
    fail_here(syntax::invalid_number);
  }
  bool is_float = false;
  if (index_ < text_.size() && text_[index_] == '.') {
    ++index_;
    if (index_ >= text_.size()) fail_peek(syntax::eof_value);
    if (!is_digit(text_[index_])) fail_peek(syntax::invalid_number);
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
    is_float = true;
  }
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    ++index_;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
    if (index_ >= text_.size()) fail_here(syntax::eof_value);
    if (!is_digit(text_[index_++])) fail_here(syntax::invalid_number);
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
    is_float = true;
  }
  std::string_view token = text_.substr(start, index_ - start);
  Value value;
  // A token with no fraction and no exponent that fits in 64 bits becomes unsigned_int when not
  // negative. When negative it becomes signed_int if its magnitude is at most 2^63, so
  // "-9223372036854775808" wraps to INT64_MIN. "-0" and larger integers fall through to floating.
  if (!is_float) {
    std::string_view digits = token.substr(negative ? 1 : 0);
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec == std::errc()) {
      if (!negative) {
        value.kind = Value::Kind::unsigned_int;
        value.unsigned_int = magnitude;
        return value;
      }
      if (magnitude != 0 && magnitude <= (uint64_t{1} << 63)) {
        value.kind = Value::Kind::signed_int;
        value.signed_int = static_cast<int64_t>(0 - magnitude);
        return value;
      }
    }
  }
  value.kind = Value::Kind::floating;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value.floating);
  // An overflow is refused; an underflow keeps its sign as zero, so "-1e-400" reads as -0.0.
  if (ec == std::errc::result_out_of_range) {
    if (overflows(token)) fail_here(syntax::number_out_of_range);
    value.floating = negative ? -0.0 : 0.0;
  }
  return value;
}

// Scalars are read whole so the message can quote them, which puts the error after the value;
// containers are only named, without being read.
void TextReader::fail_invalid_type(std::string_view expected) {
  auto c = peek_ws();
  if (!c) fail_peek(syntax::eof_value);
  std::string found;
  switch (*c) {
    case 'n':
      eat();
      read_ident("ull");
      found = "null";
      break;
    case 't':
      eat();
      read_ident("rue");
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      read_ident("alse");
      found = "boolean `false`";
      break;
    case '"':
      eat();
      found = found_string(read_string_body());
      break;
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      if (*c == '-' || is_digit(*c)) {
        found = found_text(read_number());
        break;
      }
      fail_peek(syntax::expected_value);
  }
  fail_here(invalid_type(found, expected));
}

// With `remaining_depth_` starting at 128, the 128th nested open bracket fails. It fails before
// being consumed, so the error names that bracket.
void TextReader::enter() {
  if (--remaining_depth_ == 0) fail_peek(syntax::recursion_limit);
  eat();
}

// The first call clears `first`; each later element must be preceded by a comma. A ']' after a
// comma is the trailing-comma error. On true the element is peeked, not consumed.
bool TextReader::next_element(bool& first) {
  auto c = peek_ws();
  if (!c) fail_peek(syntax::eof_list);
  if (*c == ']') return false;
  if (*c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    fail_peek(syntax::expected_list_comma);
  }
  if (!c) fail_peek(syntax::eof_value);
  if (*c == ']') fail_peek(syntax::trailing_comma);
  return true;
}

// Mirrors next_element but also consumes the key string. After a comma, '}' is the trailing-comma
// error and any other non-string is key_must_be_string.
bool TextReader::next_key(bool& first, std::string& name) {
  auto c = peek_ws();
  if (!c) fail_peek(syntax::eof_object);
  if (*c == '}') return false;
  if (*c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (first) {
    first = false;
  } else {
    fail_peek(syntax::expected_object_comma);
  }
  if (!c) fail_peek(syntax::eof_value);
  if (*c == '"') {
    eat();
    name = read_string_body();
    return true;
  }
  if (*c == '}') fail_peek(syntax::trailing_comma);
  fail_peek(syntax::key_must_be_string);
}

void TextReader::colon() {
  auto c = peek_ws();
  if (!c) fail_peek(syntax::eof_object);
  if (*c != ':') fail_peek(syntax::expected_colon);
  eat();
}

// Runs after a body that may read fewer elements than stand there. For a two-field record given
// [1,2,3], the ',' then '3' end in trailing_characters; ",]" is the trailing-comma error.
void TextReader::end_array() {
  auto c = peek_ws();
  if (!c) fail_peek(syntax::eof_list);
  if (*c == ']') {
    eat();
    return;
  }
  if (*c == ',') {
    eat();
    auto next = peek_ws();
    if (next == ']') fail_peek(syntax::trailing_comma);
  }
  fail_peek(syntax::trailing_characters);
}

void TextReader::end_object() {
  auto c = peek_ws();
  if (!c) fail_peek(syntax::eof_object);
  if (*c == '}') {
    eat();
    return;
  }
  if (*c == ',') fail_peek(syntax::trailing_comma);
  fail_peek(syntax::trailing_characters);
}

// Lets in_container place a positionless error after the container's closing bracket when that
// bracket comes next.
void TextReader::close_if_next(uint8_t open) {
  uint8_t close = open == '[' ? ']' : '}';
  if (peek_ws() == close) eat();
}

// Buffers one value under the depth limit. For null the default Value is returned unchanged.
// Object members keep text order and repeated names are kept, with no duplicate check.
Value TextReader::read_any() {
  auto c = peek_ws();
  if (!c) fail_peek(syntax::eof_value);
  Value value;
  switch (*c) {
    case 'n':
      eat();
      read_ident("ull");
      return value;
    case 't':
      eat();
      read_ident("rue");
      value.kind = Value::Kind::boolean;
      value.boolean = true;
      return value;
    case 'f':
      eat();
      read_ident("alse");
      value.kind = Value::Kind::boolean;
      return value;
    case '"':
      eat();
      value.kind = Value::Kind::string;
      value.string = read_string_body();
      return value;
    case '[':
      value.kind = Value::Kind::array;
      in_container('[', [&] {
        bool first = true;
        while (next_element(first)) value.items.push_back(read_any());
      });
      return value;
    case '{':
      value.kind = Value::Kind::object;
      in_container('{', [&] {
        bool first = true;
        std::string name;
        while (next_key(first, name)) {
          colon();
          value.members.push_back(Member{std::move(name), read_any()});
        }
      });
      return value;
    default:
      if (*c == '-' || is_digit(*c)) return read_number();
      fail_peek(syntax::expected_value);
  }
}

// Uses 0 as an end-of-text sentinel; it is never a digit, '.', 'e' or sign, so each test simply
// fails there. No range check is made.
void TextReader::skip_number() {
  auto next_or_null = [&]() -> uint8_t { return index_ < text_.size() ? text_[index_++] : 0; };
  auto peek_or_null = [&]() -> uint8_t { return index_ < text_.size() ? text_[index_] : 0; };
  if (peek_or_null() == '-') ++index_;
  uint8_t first = next_or_null();
  if (first == '0') {
    if (is_digit(peek_or_null())) fail_peek(syntax::invalid_number);
  } else if (is_digit(first)) {
    while (is_digit(peek_or_null())) ++index_;
  } else {
    fail_here(syntax::invalid_number);
  }
  if (peek_or_null() == '.') {
    ++index_;
    if (!is_digit(peek_or_null())) fail_peek(syntax::invalid_number);
    while (is_digit(peek_or_null())) ++index_;
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    ++index_;
    if (peek_or_null() == '+' || peek_or_null() == '-') ++index_;
    if (!is_digit(next_or_null())) fail_here(syntax::invalid_number);
    while (is_digit(peek_or_null())) ++index_;
  }
}

// Iterative, so that a line of two million "[" costs no stack; the open brackets are kept in
// `open`. Mirrors the reading rules, except that nothing is built and no depth is counted.
// A member skipped while a tagged value's members are streamed would have been buffered, with
// the checks that buffering makes (depth, number range, strings), so it is read that way.
void TextReader::skip_value() {
  // read_any builds and drops the value, so the depth limit, number range and string checks all
  // apply.
  if (streaming_ > 0) {
    read_any();
    return;
  }
  std::vector<uint8_t> open;
  while (true) {
    auto c = peek_ws();
    if (!c) fail_peek(syntax::eof_value);
    bool opened = false;
    switch (*c) {
      case 'n':
        eat();
        read_ident("ull");
        break;
      case 't':
        eat();
        read_ident("rue");
        break;
      case 'f':
        eat();
        read_ident("alse");
        break;
      case '"':
        eat();
        skip_string_body();
        break;
      case '[':
      case '{':
        eat();
        open.push_back(*c);
        opened = true;
        break;
      default:
        if (*c == '-' || is_digit(*c)) {
          skip_number();
          break;
        }
        fail_peek(syntax::expected_value);
    }
    // A scalar at the top level ends the skip.
    if (open.empty()) return;
    // After a value (or just after an opening bracket): close what ends here, then find the
    // separator before the next value.
    bool accept_comma = !opened;
    // Trace of [1,[2]]: after '[' no comma is accepted, so the loop leaves for the value 1. Then
    // ',' is eaten, '[' and 2 are read, and the two ']' pop both frames before returning.
    while (true) {
      auto next = peek_ws();
      uint8_t frame = open.back();
      if (!next) fail_peek(frame == '[' ? syntax::eof_list : syntax::eof_object);
      if (*next == ',' && accept_comma) {
        eat();
        break;
      }
      bool closes = (*next == ']' && frame == '[') || (*next == '}' && frame == '{');
      if (!closes) {
        if (accept_comma) {
          fail_peek(frame == '[' ? syntax::expected_list_comma : syntax::expected_object_comma);
        }
        break;
      }
      eat();
      open.pop_back();
      if (open.empty()) return;
      accept_comma = true;
    }
    // Inside an object, every value after the opening brace or a comma is preceded by a key and a
    // colon.
    if (open.back() == '{') {
      auto quote = peek_ws();
      if (!quote) fail_peek(syntax::eof_object);
      if (*quote != '"') fail_peek(syntax::key_must_be_string);
      eat();
      skip_string_body();
      colon();
    }
  }
}

bool TextReader::try_read_byte_array(std::vector<uint8_t>& out) {
  // Leaves depth refusals to the general reader, which fails in enter once `remaining_depth_` is
  // 1.
  if (peek_ws() != '[' || remaining_depth_ <= 1) return false;
  const char* begin = text_.data() + index_ + 1;
  const char* end = text_.data() + text_.size();
  // In a byte string the first "]" closes it; at least two characters a byte before it.
  const char* close = static_cast<const char*>(std::memchr(begin, ']', end - begin));
  if (!close) return false;
  if (close == begin) {
    out.clear();
    // "[]" is the bracket pair, two bytes from `index_`, which peek_ws left at '['.
    index_ += 2;
    return true;
  }
  // Upper bound on the byte count: n bytes take at least 2n - 1 characters, so "1,2" (3
  // characters) gives room for 2.
  out.resize(static_cast<size_t>(close - begin + 1) / 2);
  uint8_t* next = out.data();
  const char* p = begin;
  while (true) {
    // Unsigned wraparound makes every non-digit exceed 9.
    unsigned value = static_cast<uint8_t>(*p) - '0';
    if (value > 9) return false;
    ++p;
    if (value != 0) {
      // A nonzero first digit takes up to two more digits. A zero takes none, so "01" and "1000"
      // are refused by the next check.
      for (int more = 0; more < 2 && p < close && is_digit(*p); ++more) {
        value = value * 10 + (*p++ - '0');
      }
    }
    if (p < close && is_digit(*p)) return false;  // a leading zero, or four digits
    if (value > 255) return false;
    *next++ = static_cast<uint8_t>(value);
    if (p == close) break;
    // A comma must follow each byte and may not be last; "1,]" is refused, leaving `index_`
    // unchanged for the general reader.
    if (*p != ',' || ++p == close) return false;
  }
  out.resize(static_cast<size_t>(next - out.data()));
  // Consumes through the closing bracket; `out` was shrunk to the bytes written.
  index_ = static_cast<size_t>(close - text_.data()) + 1;
  return true;
}

// Only whitespace may remain after the top-level value.
void TextReader::finish() {
  if (peek_ws()) fail_peek(syntax::trailing_characters);
}

}  // namespace wexl::json
