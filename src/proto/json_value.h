#pragma once
// A buffered JSON value: what a reader holds when it must see every member of an object before
// it knows how to read them (tagged values). Members keep their text order and their repeats.

#include <cstdint>
#include <string>
#include <vector>

namespace wexl::json {

struct Member;

struct Value {
  enum class Kind { null, boolean, unsigned_int, signed_int, floating, string, array, object };

  Kind kind = Kind::null;
  bool boolean = false;
  uint64_t unsigned_int = 0;  // non-negative integers
  int64_t signed_int = 0;     // negative integers
  double floating = 0;
  std::string string;
  std::vector<Value> items;     // array elements
  std::vector<Member> members;  // object members

  bool operator==(const Value&) const;
};

struct Member {
  std::string name;
  Value value;
  bool operator==(const Member&) const = default;
};

inline bool Value::operator==(const Value& other) const {
  return kind == other.kind && boolean == other.boolean && unsigned_int == other.unsigned_int &&
         signed_int == other.signed_int && floating == other.floating && string == other.string &&
         items == other.items && members == other.members;
}

// The found text of an error about this value ("map", "integer `5`", ...).
std::string found_text(const Value& value);

}  // namespace wexl::json
