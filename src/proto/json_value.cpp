/*
 * Turns a buffered value into the text that error messages quote for what was found, so that
 * errors raised from buffered members read like those raised while reading text.
 */
#include "proto/json_value.h"

#include "proto/json_error.h"

namespace wexl::json {

std::string found_text(const Value& value) {
  switch (value.kind) {
    case Value::Kind::null:
      return "null";
    case Value::Kind::boolean:
      return value.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::unsigned_int:
      return found_unsigned(value.unsigned_int);
    case Value::Kind::signed_int:
      return found_signed(value.signed_int);
    case Value::Kind::floating:
      return found_float(value.floating);
    case Value::Kind::string:
      return found_string(value.string);
    case Value::Kind::array:
      return "sequence";
    case Value::Kind::object:
      return "map";
  }
  // Every enumerator returns above, so this is reached only when `kind` holds a value outside the
  // enumeration; such a value is reported as a map.
  return "map";
}

}  // namespace wexl::json
