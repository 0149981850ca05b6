/*
 * Writes and reads adjacently tagged variants. The writer emits "type" from AdjacentInfo's name
 * table by the active index, then the alternative's content through AdjacentContent, then any
 * beside members. The reader accepts an object with its members in any order, or a two-element
 * array of name then content. Content met before "type" is buffered as a Value and decoded once
 * the index is known. Both read paths dispatch through per-index tables of function pointers built
 * from an index sequence.
 */
#pragma once
// Adjacently tagged values: a std::variant whose alternatives are either records whose members
// form the content, or wrappers with one member `value` that is the content, written as
// {"type":…,"value":…}. A wrapper may also hold a record `beside`, whose members are written
// after "value" in the same object; readers that do not know them skip them.
//   template <> struct json::AdjacentInfo<V> {
//     static constexpr std::string_view expecting = "adjacently tagged enum ResponseData";
//     static constexpr std::array<std::string_view, 17> variants{…};
//   };

#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "proto/json_tagged.h"

namespace wexl::json {

template <class V>
struct AdjacentInfo;

// A variant opts in by specializing AdjacentInfo with a `variants` table; only then does Codec<V>
// below apply.
template <class V>
concept IsAdjacent = requires {
  AdjacentInfo<V>::variants;
};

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
      // A sequence is refused from inside in_container, so the invalid-type error names "sequence"
      // as what was found, not the found text.
      if (*c == '[') {
        in.in_container('[', [] { throw invalid_type("sequence", RecordInfo<Alt>::expecting); });
      }
      if (*c != '{') in.fail_invalid_type(RecordInfo<Alt>::expecting);
      Alt alt{};
      read_object_members(in, alt);
      return alt;
    } else {
      // A wrapper's content is its one `value` member, read by that member type's own codec.
      return Alt{Codec<decltype(Alt::value)>::read(in)};
    }
  }
  static Alt read(const Value& v) {
    if constexpr (IsRecord<Alt>) {
      // Arrays are refused before read_record, so the buffered path gives the same message as the
      // text path.
      if (v.kind == Value::Kind::array) throw invalid_type("sequence", RecordInfo<Alt>::expecting);
      return read_record<Alt>(v);
    } else {
      return Alt{Codec<decltype(Alt::value)>::read(v)};
    }
  }
};

// Holds for wrappers whose `beside` member is a record; only such alternatives take members
// besides "type" and "value".
template <class Alt>
concept HasBeside = requires(const Alt& alt) {
  alt.value;
  alt.beside;
}
&&IsRecord<std::decay_t<decltype(std::declval<Alt>().beside)>>;

template <class V>
inline constexpr bool kAnyBeside = false;
// True when at least one alternative has beside members; it decides at compile time whether
// readers keep unknown members or skip them.
template <class... Alts>
inline constexpr bool kAnyBeside<std::variant<Alts...>> = (HasBeside<Alts> || ...);

// Reads the members beside "type" and "value" into the alternative that keeps them.
template <class V>
void read_beside(V& result, std::vector<Member> members) {
  // Only the active alternative is looked at: if it keeps no beside record, the gathered members
  // are dropped. Wrapping them in an object Value lets read_record apply its usual rules.
  std::visit(
      [&](auto& alt) {
        using Alt = std::decay_t<decltype(alt)>;
        if constexpr (HasBeside<Alt>) {
          Value object;
          object.kind = Value::Kind::object;
          object.members = std::move(members);
          alt.beside = read_record<std::decay_t<decltype(alt.beside)>>(object);
        }
      },
      result);
}

template <class V, size_t... I>
V read_adjacent_text(size_t index, TextReader& in, std::index_sequence<I...>) {
  using Reader = V (*)(TextReader&);
  // One reader per alternative, in order; the unary plus turns each captureless lambda into a
  // plain function pointer so that they fit one array. `index` comes from the name table, so that
  // table must list exactly one name per alternative, in variant order.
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
struct AdjacentCodec {
  using Info = AdjacentInfo<V>;
  static constexpr auto kAlternatives = std::make_index_sequence<std::variant_size_v<V>>();

  static void write(Writer& w, const V& v) {
    w.begin_object();
    w.key("type");
    // variants[i] must name alternative i, because the reader maps the name back to the same
    // index.
    w.string(Info::variants[v.index()]);
    w.key("value");
    std::visit(
        [&](const auto& alt) {
          using Alt = std::decay_t<decltype(alt)>;
          AdjacentContent<Alt>::write(w, alt);
          if constexpr (HasBeside<Alt>) write_members(w, alt.beside);
        },
        v);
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
        // Holds the content when "value" comes before "type", since the alternative is unknown
        // until the name is read.
        std::optional<Value> buffered;
        std::vector<Member> others;
        bool has_value = false;
        while (in.next_key(first, name)) {
          if (name == "type") {
            if (index) in.fail_here(duplicate_field("type"));
            in.colon();
            index = read_enum_name(in, Info::variants);
            // A late "type" decodes the buffer at once: {"value":3,"type":"A"} buffers 3, then
            // reads it as alternative A.
            if (buffered) result = read_adjacent_value<V>(*index, *buffered, kAlternatives);
          } else if (name == "value") {
            if (has_value) in.fail_here(duplicate_field("value"));
            has_value = true;
            in.colon();
            // Once the index is known, content is read straight from the text with positioned
            // errors; buffered content gives errors without a position.
            if (index) {
              result = read_adjacent_text<V>(*index, in, kAlternatives);
            } else {
              buffered = in.read_any();
            }
          } else if constexpr (kAnyBeside<V>) {
            in.colon();
            others.push_back(Member{name, in.read_any()});
          } else {
            in.colon();
            in.skip_value();
          }
        }
        // Checked after the loop so member order is free; by here whichever of the two came second
        // has filled result.
        if (!index) throw missing_field("type");
        if (!has_value) throw missing_field("value");
        if (!others.empty()) read_beside(*result, std::move(others));
      });
    } else if (*c == '[') {
      in.in_container('[', [&] {
        bool first = true;
        // An empty array reports length 0, and a lone name reports length 1.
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
      // Exactly two elements are required. A shorter array is reported against the type's expected
      // text. A longer one is reported against a count: three elements give "invalid length 3,
      // expected 2 elements in sequence".
      if (v.items.size() < 2) throw invalid_length(v.items.size(), Info::expecting);
      if (v.items.size() > 2) throw invalid_length(v.items.size(), elements_in_sequence(2));
      size_t index = read_variant_name(v.items[0], Info::variants);
      return read_adjacent_value<V>(index, v.items[1], kAlternatives);
    }
    if (v.kind != Value::Kind::object) throw invalid_type(found_text(v), Info::expecting);
    const Value* type = nullptr;
    const Value* content = nullptr;
    std::vector<Member> others;
    // Members are scanned first and decoded after, so order never matters; unknown members are
    // ignored unless some alternative keeps them.
    for (const auto& member : v.members) {
      if (member.name == "type") {
        if (type) throw duplicate_field("type");
        type = &member.value;
      } else if (member.name == "value") {
        if (content) throw duplicate_field("value");
        content = &member.value;
      } else if constexpr (kAnyBeside<V>) {
        others.push_back(member);
      }
    }
    if (!type) throw missing_field("type");
    if (!content) throw missing_field("value");
    size_t index = read_enum_name(*type, Info::variants);
    V result = read_adjacent_value<V>(index, *content, kAlternatives);
    if (!others.empty()) read_beside(result, std::move(others));
    return result;
  }
};

// Every type with an AdjacentInfo specialization gets this codec.
template <class V>
requires IsAdjacent<V>
struct Codec<V> : AdjacentCodec<V> {
};

}  // namespace wexl::json
