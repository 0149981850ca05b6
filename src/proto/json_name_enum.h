#pragma once
// Name enumerations (an enum class with values 0..N-1), written as the variant's name:
//   template <> struct json::EnumInfo<E> {
//     static constexpr std::array<std::string_view, 2> names{"right", "down"};
//   };
// Read from a string, or from an object whose only member is named after the variant and holds
// null (or, in buffered members, an empty object).

#include <optional>
#include <string_view>
#include <type_traits>

#include "proto/json_record.h"

namespace wexl::json {

template <class E>
struct EnumInfo;

template <class E>
concept IsNameEnum = std::is_enum_v<E> && requires {
  EnumInfo<E>::names;
};

template <class Names>
std::optional<size_t> find_name(const Names& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

template <class E>
std::string_view enum_name(E value) {
  return EnumInfo<E>::names[static_cast<size_t>(value)];
}

// A variant's name as a string, or as an object's only member whose value is null, read
// straight from the text; the index of the name.
template <class Names>
size_t read_enum_name(TextReader& in, const Names& names) {
  auto lookup_here = [&](const std::string& name) {
    auto i = find_name(names, name);
    if (!i) in.fail_here(unknown_variant(name, names));
    return *i;
  };
  auto c = in.peek_ws();
  if (!c) in.fail_peek(syntax::eof_value);
  if (*c == '"') {
    in.eat();
    return lookup_here(in.read_string_body());
  }
  if (*c != '{') in.fail_peek(syntax::expected_value);
  in.enter();
  auto k = in.peek_ws();
  if (!k) in.fail_peek(syntax::eof_value);
  if (*k != '"') in.fail_invalid_type("variant identifier");
  in.eat();
  size_t index = lookup_here(in.read_string_body());
  in.colon();
  auto u = in.peek_ws();
  if (!u) in.fail_peek(syntax::eof_value);
  if (*u != 'n') in.fail_invalid_type("unit");
  in.eat();
  in.read_ident("ull");
  in.leave();
  auto end = in.peek_ws();
  if (!end) in.fail_here(syntax::eof_object);
  if (*end != '}') in.fail_here(syntax::expected_value);
  in.eat();
  return index;
}

// The same from buffered members.
template <class Names>
size_t read_enum_name(const Value& v, const Names& names) {
  auto lookup = [&](const std::string& name) {
    auto i = find_name(names, name);
    if (!i) throw unknown_variant(name, names);
    return *i;
  };
  if (v.kind == Value::Kind::string) return lookup(v.string);
  if (v.kind != Value::Kind::object) throw invalid_type(found_text(v), "string or map");
  if (v.members.size() != 1) throw invalid_value("map", "map with a single key");
  size_t index = lookup(v.members[0].name);
  const Value& unit = v.members[0].value;
  bool empty_object = unit.kind == Value::Kind::object && unit.members.empty();
  if (unit.kind != Value::Kind::null && !empty_object) throw invalid_type(found_text(unit), "unit");
  return index;
}

template <class E>
requires IsNameEnum<E>
struct Codec<E> {
  static void write(Writer& w, E v) { w.string(enum_name(v)); }
  static E read(TextReader& in) { return static_cast<E>(read_enum_name(in, EnumInfo<E>::names)); }
  static E read(const Value& v) { return static_cast<E>(read_enum_name(v, EnumInfo<E>::names)); }
};

}  // namespace wexl::json
