/*
 * Reads strings and booleans, checks integers against a width, and writes buffered Values back
 * out. The text readers peek past whitespace first, so end of input gives the EOF syntax error,
 * and a wrong leading byte gives an invalid-type error naming the expected kind.
 */
#include "proto/json_codec.h"

#include <fmt/format.h>

namespace wexl::json {

std::string Codec<std::string>::read(TextReader& r) {
  auto c = r.peek_ws();
  if (!c) r.fail_peek(syntax::eof_value);
  if (*c != '"') r.fail_invalid_type("a string");
  // Consumes the opening quote; read_string_body reads the rest.
  r.eat();
  return r.read_string_body();
}

std::string Codec<std::string>::read(const Value& v) {
  if (v.kind != Value::Kind::string) throw invalid_type(found_text(v), "a string");
  return v.string;
}

bool Codec<bool>::read(TextReader& r) {
  auto c = r.peek_ws();
  if (!c) r.fail_peek(syntax::eof_value);
  if (*c == 't') {
    r.eat();
    // The first letter was consumed already; read_ident checks the remaining letters of the
    // literal.
    r.read_ident("rue");
    return true;
  }
  if (*c == 'f') {
    r.eat();
    r.read_ident("alse");
    return false;
  }
  r.fail_invalid_type("a boolean");
}

bool Codec<bool>::read(const Value& v) {
  if (v.kind != Value::Kind::boolean) throw invalid_type(found_text(v), "a boolean");
  return v.boolean;
}

// Only the side that can overflow is checked: an unsigned number against max, a signed one against
// min. For u8, 300 gives "invalid value: integer `300`, expected u8", and -1 fails below 0. Floats
// fall to invalid type.
void check_integer(const Value& number, int64_t min, uint64_t max, std::string_view expected) {
  switch (number.kind) {
    case Value::Kind::unsigned_int:
      if (number.unsigned_int > max) {
        throw invalid_value(found_unsigned(number.unsigned_int), expected);
      }
      return;
    case Value::Kind::signed_int:
      if (number.signed_int < min) throw invalid_value(found_signed(number.signed_int), expected);
      return;
    default:
      throw invalid_type(found_text(number), expected);
  }
}

Value read_integer_token(TextReader& r, std::string_view expected) {
  auto c = r.peek_ws();
  if (!c) r.fail_peek(syntax::eof_value);
  // Strings and literals fail here as invalid type before any parsing; a float still passes and is
  // refused by check_integer.
  if (*c != '-' && (*c < '0' || *c > '9')) r.fail_invalid_type(expected);
  return r.read_number();
}

// Arrays and objects recurse, keeping item and member order as stored.
void Codec<Value>::write(Writer& w, const Value& v) {
  switch (v.kind) {
    case Value::Kind::null:
      w.null();
      return;
    case Value::Kind::boolean:
      w.boolean(v.boolean);
      return;
    case Value::Kind::unsigned_int:
      w.unsigned_int(v.unsigned_int);
      return;
    case Value::Kind::signed_int:
      w.signed_int(v.signed_int);
      return;
    case Value::Kind::floating:
      w.floating(v.floating);
      return;
    case Value::Kind::string:
      w.string(v.string);
      return;
    case Value::Kind::array:
      w.begin_array();
      for (const auto& item : v.items) write(w, item);
      w.end_array();
      return;
    case Value::Kind::object:
      w.begin_object();
      for (const auto& member : v.members) {
        w.key(member.name);
        write(w, member.value);
      }
      w.end_object();
      return;
  }
}

}  // namespace wexl::json
