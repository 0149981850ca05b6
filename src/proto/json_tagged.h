#pragma once
// Values tagged by a member: a std::variant whose alternatives are records (a variant without
// members is an empty struct), written as one object with the tag first:
//   template <> struct json::TaggedInfo<V> {
//     static constexpr std::string_view tag = "kind";
//     static constexpr std::string_view expecting = "internally tagged enum SessionKind";
//     static constexpr std::array<std::string_view, 2> variants{"agent", "shell"};
//   };
// The members beside the tag are buffered and read once the tag is known, so they may stand
// anywhere around it.

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "proto/json_name_enum.h"

namespace wexl::json {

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
struct TaggedCodec {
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
    if (*c == '{' && in.streaming_enabled()) {
      if (auto streamed = read_streamed(in)) return *std::move(streamed);
    }
    return read_buffered(in);
  }

  // The usual shape, the tag as the first member: the variant is known at once and its members
  // are read straight from the text into the record, with nothing buffered. Any failure starts
  // the outermost such read over on the buffered path, which gives every error its exact text
  // and position; so does a tag that is not the first member.
  static std::optional<V> read_streamed(TextReader& in) {
    const TextReader::Mark start = in.mark();
    {
      TextReader::StreamingScope scope(in);
      try {
        in.enter();
        bool first = true;
        std::string name;
        if (in.next_key(first, name) && name == Info::tag) {
          in.colon();
          size_t index = read_variant_name(in, Info::variants);
          return read_streamed_alternative(index, in, kAlternatives);
        }
      } catch (JsonError&) {
        if (!scope.outermost()) throw;
      }
    }
    in.reset(start);
    return std::nullopt;
  }

  template <size_t... I>
  static V read_streamed_alternative(size_t index, TextReader& in, std::index_sequence<I...>) {
    using Reader = V (*)(TextReader&);
    static constexpr Reader readers[] = {+[](TextReader& r) -> V {
      std::variant_alternative_t<I, V> record{};
      read_members_after_tag(r, record, Info::tag);
      return V(std::in_place_index<I>, std::move(record));
    }...};
    return readers[index](in);
  }

  static V read_buffered(TextReader& in) {
    auto c = in.peek_ws();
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

template <class V>
requires IsTagged<V>
struct Codec<V> : TaggedCodec<V> {};

}  // namespace wexl::json
