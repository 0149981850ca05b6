#pragma once
// The three enumeration forms, each driven by a small table:
//
// Name enumerations (an enum class with values 0..N-1), written as the variant's name:
//   template <> struct json::EnumInfo<E> {
//     static constexpr std::array<std::string_view, 2> names{"right", "down"};
//   };
//
// Values tagged by a member (a std::variant whose alternatives are records; a variant without
// members is an empty struct), written as one object with the tag first:
//   template <> struct json::TaggedInfo<V> {
//     static constexpr std::string_view tag = "kind";
//     static constexpr std::string_view expecting = "internally tagged enum SessionKind";
//     static constexpr std::array<std::string_view, 2> variants{"agent", "shell"};
//   };
//
// Adjacently tagged values (a std::variant whose alternatives are either records whose members
// form the content, or wrappers with one member `value` that is the content), written as
// {"type":…,"value":…}:
//   template <> struct json::AdjacentInfo<V> {
//     static constexpr std::string_view expecting = "adjacently tagged enum ResponseData";
//     static constexpr std::array<std::string_view, 17> variants{…};
//   };

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "proto/json_record.h"

namespace wexl::json {

template <class E>
struct EnumInfo;

template <class E>
concept IsNameEnum = std::is_enum_v<E> && requires { EnumInfo<E>::names; };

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

// A variant's name given as a tag's value or as `type`, read straight from the text.
template <class Names>
size_t read_variant_name(TextReader& in, const Names& names) {
  auto c = in.peek_ws();
  if (!c) in.fail_peek(syntax::eof_value);
  if (*c != '"') in.fail_invalid_type("variant identifier");
  in.eat();
  std::string name = in.read_string_body();
  auto i = find_name(names, name);
  if (!i) in.fail_here(unknown_variant(name, names));
  return *i;
}

// The same from buffered members, where a variant's index also names it.
template <class Names>
size_t read_variant_name(const Value& v, const Names& names) {
  if (v.kind == Value::Kind::string) {
    auto i = find_name(names, v.string);
    if (!i) throw unknown_variant(v.string, names);
    return *i;
  }
  if (v.kind == Value::Kind::unsigned_int) {
    if (v.unsigned_int >= names.size()) {
      throw invalid_value(found_unsigned(v.unsigned_int),
                          fmt::format("variant index 0 <= i < {}", names.size()));
    }
    return v.unsigned_int;
  }
  throw invalid_type(found_text(v), "variant identifier");
}

// Builds alternative `index` of V from the buffered members of its record.
template <class V, size_t... I>
V read_alternative(size_t index, const Value& members, std::index_sequence<I...>) {
  using Reader = V (*)(const Value&);
  static constexpr Reader readers[] = {+[](const Value& m) -> V {
    return V(std::in_place_index<I>, read_record<std::variant_alternative_t<I, V>>(m));
  }...};
  return readers[index](members);
}

template <class V>
struct TaggedInfo;

template <class V>
concept IsTagged = requires {
  TaggedInfo<V>::tag;
  TaggedInfo<V>::variants;
};

template <class V>
  requires IsTagged<V>
struct Codec<V> {
  using Info = TaggedInfo<V>;
  static constexpr auto kAlternatives = std::make_index_sequence<std::variant_size_v<V>>();

  static void write(Writer& w, const V& v) {
    w.begin_object();
    w.key(Info::tag);
    w.string(Info::variants[v.index()]);
    std::visit([&](const auto& alt) { write_members(w, alt); }, v);
    w.end_object();
  }

  static V read(TextReader& in) {
    auto c = in.peek_ws();
    if (!c) in.fail_peek(syntax::eof_value);
    std::optional<size_t> index;
    Value rest;
    if (*c == '{') {
      rest.kind = Value::Kind::object;
      in.in_container('{', [&] {
        bool first = true;
        std::string name;
        while (in.next_key(first, name)) {
          if (name == Info::tag) {
            if (index) in.fail_here(duplicate_field(Info::tag));
            in.colon();
            index = read_variant_name(in, Info::variants);
          } else {
            in.colon();
            rest.members.push_back(Member{std::move(name), in.read_any()});
          }
        }
        if (!index) throw missing_field(Info::tag);
      });
    } else if (*c == '[') {
      rest.kind = Value::Kind::array;
      in.in_container('[', [&] {
        bool first = true;
        if (!in.next_element(first)) throw missing_field(Info::tag);
        index = read_variant_name(in, Info::variants);
        while (in.next_element(first)) rest.items.push_back(in.read_any());
      });
    } else {
      in.fail_invalid_type(Info::expecting);
    }
    // The variant's members are read once the whole value has been buffered, so their errors
    // take the position of the read that encloses this one.
    return read_alternative<V>(*index, rest, kAlternatives);
  }

  static V read(const Value& v) {
    std::optional<size_t> index;
    Value rest;
    if (v.kind == Value::Kind::object) {
      rest.kind = Value::Kind::object;
      for (const auto& member : v.members) {
        if (member.name == Info::tag) {
          if (index) throw duplicate_field(Info::tag);
          index = read_variant_name(member.value, Info::variants);
        } else {
          rest.members.push_back(member);
        }
      }
      if (!index) throw missing_field(Info::tag);
    } else if (v.kind == Value::Kind::array) {
      if (v.items.empty()) throw missing_field(Info::tag);
      index = read_variant_name(v.items[0], Info::variants);
      rest.kind = Value::Kind::array;
      rest.items.assign(v.items.begin() + 1, v.items.end());
    } else {
      throw invalid_type(found_text(v), Info::expecting);
    }
    return read_alternative<V>(*index, rest, kAlternatives);
  }
};

// ---- adjacently tagged ----

template <class V>
struct AdjacentInfo;

template <class V>
concept IsAdjacent = requires { AdjacentInfo<V>::variants; };

// The content of one alternative: a record's members (object form only), or the one value
// that a wrapper holds.
template <class Alt>
struct AdjacentContent {
  static void write(Writer& w, const Alt& alt) {
    if constexpr (IsRecord<Alt>) {
      write_record(w, alt);
    } else {
      Codec<decltype(alt.value)>::write(w, alt.value);
    }
  }
  static Alt read(TextReader& in) {
    if constexpr (IsRecord<Alt>) {
      auto c = in.peek_ws();
      if (!c) in.fail_peek(syntax::eof_value);
      if (*c == '[') {
        in.in_container('[', [] { throw invalid_type("sequence", RecordInfo<Alt>::expecting); });
      }
      if (*c != '{') in.fail_invalid_type(RecordInfo<Alt>::expecting);
      Alt alt{};
      read_object_members(in, alt);
      return alt;
    } else {
      return Alt{Codec<decltype(Alt::value)>::read(in)};
    }
  }
  static Alt read(const Value& v) {
    if constexpr (IsRecord<Alt>) {
      if (v.kind == Value::Kind::array) throw invalid_type("sequence", RecordInfo<Alt>::expecting);
      return read_record<Alt>(v);
    } else {
      return Alt{Codec<decltype(Alt::value)>::read(v)};
    }
  }
};

template <class V, size_t... I>
V read_adjacent_text(size_t index, TextReader& in, std::index_sequence<I...>) {
  using Reader = V (*)(TextReader&);
  static constexpr Reader readers[] = {+[](TextReader& r) -> V {
    return V(std::in_place_index<I>, AdjacentContent<std::variant_alternative_t<I, V>>::read(r));
  }...};
  return readers[index](in);
}

template <class V, size_t... I>
V read_adjacent_value(size_t index, const Value& v, std::index_sequence<I...>) {
  using Reader = V (*)(const Value&);
  static constexpr Reader readers[] = {+[](const Value& c) -> V {
    return V(std::in_place_index<I>, AdjacentContent<std::variant_alternative_t<I, V>>::read(c));
  }...};
  return readers[index](v);
}

template <class V>
  requires IsAdjacent<V>
struct Codec<V> {
  using Info = AdjacentInfo<V>;
  static constexpr auto kAlternatives = std::make_index_sequence<std::variant_size_v<V>>();

  static void write(Writer& w, const V& v) {
    w.begin_object();
    w.key("type");
    w.string(Info::variants[v.index()]);
    w.key("value");
    std::visit(
        [&](const auto& alt) { AdjacentContent<std::decay_t<decltype(alt)>>::write(w, alt); }, v);
    w.end_object();
  }

  static V read(TextReader& in) {
    auto c = in.peek_ws();
    if (!c) in.fail_peek(syntax::eof_value);
    std::optional<V> result;
    if (*c == '{') {
      in.in_container('{', [&] {
        bool first = true;
        std::string name;
        std::optional<size_t> index;
        std::optional<Value> buffered;
        bool has_value = false;
        while (in.next_key(first, name)) {
          if (name == "type") {
            if (index) in.fail_here(duplicate_field("type"));
            in.colon();
            index = read_enum_name(in, Info::variants);
            if (buffered) result = read_adjacent_value<V>(*index, *buffered, kAlternatives);
          } else if (name == "value") {
            if (has_value) in.fail_here(duplicate_field("value"));
            has_value = true;
            in.colon();
            if (index) {
              result = read_adjacent_text<V>(*index, in, kAlternatives);
            } else {
              buffered = in.read_any();
            }
          } else {
            in.colon();
            in.skip_value();
          }
        }
        if (!index) throw missing_field("type");
        if (!has_value) throw missing_field("value");
      });
    } else if (*c == '[') {
      in.in_container('[', [&] {
        bool first = true;
        if (!in.next_element(first)) throw invalid_length(0, Info::expecting);
        size_t index = read_variant_name(in, Info::variants);
        if (!in.next_element(first)) throw invalid_length(1, Info::expecting);
        result = read_adjacent_text<V>(index, in, kAlternatives);
      });
    } else {
      in.fail_invalid_type(Info::expecting);
    }
    return *std::move(result);
  }

  static V read(const Value& v) {
    if (v.kind == Value::Kind::array) {
      if (v.items.size() < 2) throw invalid_length(v.items.size(), Info::expecting);
      if (v.items.size() > 2) throw invalid_length(v.items.size(), elements_in_sequence(2));
      size_t index = read_variant_name(v.items[0], Info::variants);
      return read_adjacent_value<V>(index, v.items[1], kAlternatives);
    }
    if (v.kind != Value::Kind::object) throw invalid_type(found_text(v), Info::expecting);
    const Value* type = nullptr;
    const Value* content = nullptr;
    for (const auto& member : v.members) {
      if (member.name == "type") {
        if (type) throw duplicate_field("type");
        type = &member.value;
      } else if (member.name == "value") {
        if (content) throw duplicate_field("value");
        content = &member.value;
      }
    }
    if (!type) throw missing_field("type");
    if (!content) throw missing_field("value");
    size_t index = read_enum_name(*type, Info::variants);
    return read_adjacent_value<V>(index, *content, kAlternatives);
  }
};

}  // namespace wexl::json
