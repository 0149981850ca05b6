#pragma once
// Records as field tables. A record R is declared once:
//
//   template <> struct json::RecordInfo<R> {
//     static constexpr std::string_view expecting = "struct R";
//     static constexpr std::array fields{
//         json::field<&R::id>("id"),
//         json::field<&R::hint>("hint", json::Presence::optional, json::Omit::when_none)};
//   };
//
// and gets its JSON form from the engine below: written as an object in declaration order,
// read from the object form (any order, unknown members skipped, repeats refused) or the array
// form (declaration order, defaulted members may be missing at the end).

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "proto/json_codec.h"

namespace wexl::json {

// How a reader treats an absent member.
enum class Presence {
  required,   // absent: the missing-member error (object) or the invalid-length error (array)
  optional,   // absent from the object: none; the array form must still hold it (null allowed)
  defaulted,  // absent from the object or the array's end: the field's default
};

// When a writer leaves a member out.
enum class Omit { never, when_none, when_empty, when_false };

template <class R>
struct Field {
  std::string_view name;
  std::string_view alias;  // a further accepted name, or empty
  Presence presence;
  void (*read_text)(R&, TextReader&);
  void (*read_value)(R&, const Value&);
  bool (*written)(const R&);
  void (*write)(const R&, Writer&);
};

template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Owner = C;
  using Type = T;
};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <auto M, class C>
struct FieldOps {
  using R = typename MemberTraits<decltype(M)>::Owner;
  using T = typename MemberTraits<decltype(M)>::Type;
  static void read_text(R& r, TextReader& in) { r.*M = C::read(in); }
  static void read_value(R& r, const Value& v) { r.*M = C::read(v); }
  static void write(const R& r, Writer& w) { C::write(w, r.*M); }
  static bool always(const R&) { return true; }
  static bool present(const R& r) {
    if constexpr (kIsOptional<T>) {
      return (r.*M).has_value();
    } else if constexpr (requires { (r.*M).empty(); }) {
      return !(r.*M).empty();
    } else if constexpr (std::is_same_v<T, bool>) {
      return r.*M;
    } else {
      return true;
    }
  }
};

template <auto M, class C = Codec<typename MemberTraits<decltype(M)>::Type>>
constexpr Field<typename MemberTraits<decltype(M)>::Owner> field(
    std::string_view name, Presence presence = Presence::required, Omit omit = Omit::never,
    std::string_view alias = {}) {
  using Ops = FieldOps<M, C>;
  return {name,
          alias,
          presence,
          &Ops::read_text,
          &Ops::read_value,
          omit == Omit::never ? &Ops::always : &Ops::present,
          &Ops::write};
}

template <class R>
struct RecordInfo;

template <class R>
concept IsRecord = requires {
  RecordInfo<R>::expecting;
  RecordInfo<R>::fields;
};

// A variant without members (an empty struct) is a record with no fields: read from an object
// it ignores every member, read from an array it takes no element.
template <class R>
requires std::is_empty_v<R>
struct RecordInfo<R> {
  static constexpr std::string_view expecting = "unit variant";
  static constexpr std::array<Field<R>, 0> fields{};
};

template <class R>
int find_field(std::string_view name) {
  const auto& fields = RecordInfo<R>::fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == name || (!fields[i].alias.empty() && fields[i].alias == name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

template <class R>
void write_members(Writer& w, const R& record) {
  for (const auto& f : RecordInfo<R>::fields) {
    if (!f.written(record)) continue;
    w.key(f.name);
    f.write(record, w);
  }
}

template <class R>
void write_record(Writer& w, const R& record) {
  w.begin_object();
  write_members(w, record);
  w.end_object();
}

// The first required member that the object form did not hold, in declaration order.
template <class R, size_t N>
void check_required(const std::array<bool, N>& seen) {
  const auto& fields = RecordInfo<R>::fields;
  for (size_t i = 0; i < N; ++i) {
    if (!seen[i] && fields[i].presence == Presence::required) throw missing_field(fields[i].name);
  }
}

// Thrown when the array form ends before member `i`, unless that member has a default.
template <class R>
void check_may_end_at(size_t i) {
  const auto& fields = RecordInfo<R>::fields;
  if (fields[i].presence != Presence::defaulted) {
    throw invalid_length(i, with_elements(RecordInfo<R>::expecting, fields.size()));
  }
}

template <class R>
void read_object_members(TextReader& in, R& record) {
  const auto& fields = RecordInfo<R>::fields;
  std::array<bool, std::tuple_size_v<std::decay_t<decltype(fields)>>> seen{};
  in.in_container('{', [&] {
    bool first = true;
    std::string name;
    while (in.next_key(first, name)) {
      int i = find_field<R>(name);
      if (i < 0) {
        in.colon();
        in.skip_value();
        continue;
      }
      if (seen[i]) in.fail_here(duplicate_field(fields[i].name));
      seen[i] = true;
      in.colon();
      fields[i].read_text(record, in);
    }
    check_required<R>(seen);
  });
}

// The rest of an object whose opening brace and first member (a tag named `tag`) the caller
// has read: the record's members, up to and including the closing brace. A second `tag` is
// the duplicate-member error.
template <class R>
void read_members_after_tag(TextReader& in, R& record, std::string_view tag) {
  const auto& fields = RecordInfo<R>::fields;
  std::array<bool, std::tuple_size_v<std::decay_t<decltype(fields)>>> seen{};
  bool first = false;
  std::string name;
  while (in.next_key(first, name)) {
    if (name == tag) in.fail_here(duplicate_field(tag));
    int i = find_field<R>(name);
    in.colon();
    if (i < 0) {
      in.skip_value();
      continue;
    }
    if (seen[i]) in.fail_here(duplicate_field(fields[i].name));
    seen[i] = true;
    fields[i].read_text(record, in);
  }
  check_required<R>(seen);
  in.leave();
  in.end_object();
}

template <class R>
R read_record(TextReader& in) {
  const auto& fields = RecordInfo<R>::fields;
  auto c = in.peek_ws();
  if (!c) in.fail_peek(syntax::eof_value);
  R record{};
  if (*c == '{') {
    read_object_members(in, record);
  } else if (*c == '[') {
    in.in_container('[', [&] {
      bool first = true;
      bool ended = false;
      for (size_t i = 0; i < fields.size(); ++i) {
        if (!ended && in.next_element(first)) {
          fields[i].read_text(record, in);
          continue;
        }
        ended = true;
        check_may_end_at<R>(i);
      }
    });
  } else {
    in.fail_invalid_type(RecordInfo<R>::expecting);
  }
  return record;
}

template <class R>
R read_record(const Value& v) {
  const auto& fields = RecordInfo<R>::fields;
  R record{};
  if (v.kind == Value::Kind::object) {
    std::array<bool, std::tuple_size_v<std::decay_t<decltype(fields)>>> seen{};
    for (const auto& member : v.members) {
      int i = find_field<R>(member.name);
      if (i < 0) continue;
      if (seen[i]) throw duplicate_field(fields[i].name);
      seen[i] = true;
      fields[i].read_value(record, member.value);
    }
    check_required<R>(seen);
  } else if (v.kind == Value::Kind::array) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i < v.items.size()) {
        fields[i].read_value(record, v.items[i]);
      } else {
        check_may_end_at<R>(i);
      }
    }
    if (v.items.size() > fields.size()) {
      throw invalid_length(v.items.size(), elements_in_sequence(fields.size()));
    }
  } else {
    throw invalid_type(found_text(v), RecordInfo<R>::expecting);
  }
  return record;
}

template <class R>
struct RecordCodec {
  static void write(Writer& w, const R& v) { write_record(w, v); }
  static R read(TextReader& in) { return read_record<R>(in); }
  static R read(const Value& v) { return read_record<R>(v); }
};

template <class R>
requires IsRecord<R>
struct Codec<R> : RecordCodec<R> {
};

}  // namespace wexl::json
