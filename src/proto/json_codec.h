#pragma once
// How each kind of value is written and read: Codec<T> has
//   static void write(Writer&, const T&);
//   static T read(TextReader&);      // straight from the text, errors positioned
//   static T read(const Value&);     // from buffered members, errors without a position
// Records, tagged enumerations and name enumerations get theirs from json_record.h and
// json_enum.h. The entry points at the bottom turn thrown reading errors into values.

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/ids.h"
#include "proto/json_error.h"
#include "proto/json_reader.h"
#include "proto/json_value.h"
#include "proto/json_writer.h"
#include "proto/utf8.h"

namespace wexl::json {

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static std::string read(TextReader& r);
  static std::string read(const Value& v);
};

template <>
struct Codec<bool> {
  static void write(Writer& w, bool v) { w.boolean(v); }
  static bool read(TextReader& r);
  static bool read(const Value& v);
};

// Checks a number against an integer width; throws the invalid-value or invalid-type error
// naming the width (without a position).
void check_integer(const Value& number, int64_t min, uint64_t max, std::string_view expected);
Value read_integer_token(TextReader& r, std::string_view expected);

// Integers of one width; `Name` is the width's expected text.
template <class Int, const char* Name>
struct IntegerCodec {
  static void write(Writer& w, Int v) {
    if constexpr (std::is_signed_v<Int>) {
      w.signed_int(v);
    } else {
      w.unsigned_int(v);
    }
  }
  static Int convert(const Value& number) {
    check_integer(number, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), Name);
    return number.kind == Value::Kind::signed_int ? static_cast<Int>(number.signed_int)
                                                  : static_cast<Int>(number.unsigned_int);
  }
  static Int read(TextReader& r) {
    Value number = read_integer_token(r, Name);
    try {
      return convert(number);
    } catch (JsonError& error) {
      r.fail_here(std::move(error));
    }
  }
  static Int read(const Value& v) { return convert(v); }
};

inline constexpr char kU8[] = "u8";
inline constexpr char kU16[] = "u16";
inline constexpr char kU32[] = "u32";
inline constexpr char kU64[] = "u64";
inline constexpr char kUsize[] = "usize";
inline constexpr char kI32[] = "i32";
inline constexpr char kI64[] = "i64";

template <>
struct Codec<uint8_t> : IntegerCodec<uint8_t, kU8> {};
template <>
struct Codec<uint16_t> : IntegerCodec<uint16_t, kU16> {};
template <>
struct Codec<uint32_t> : IntegerCodec<uint32_t, kU32> {};
template <>
struct Codec<uint64_t> : IntegerCodec<uint64_t, kU64> {};
template <>
struct Codec<int32_t> : IntegerCodec<int32_t, kI32> {};
template <>
struct Codec<int64_t> : IntegerCodec<int64_t, kI64> {};
// A count: the same 64 bits as u64, named "usize" in errors. Used as a field's codec.
using UsizeCodec = IntegerCodec<uint64_t, kUsize>;

// An absent value as null; `Inner` writes and reads a present one.
template <class T, class Inner = Codec<T>>
struct OptionalCodec {
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Inner::write(w, *v);
    } else {
      w.null();
    }
  }
  static std::optional<T> read(TextReader& r) {
    if (r.peek_ws() == 'n') {
      r.eat();
      r.read_ident("ull");
      return std::nullopt;
    }
    return Inner::read(r);
  }
  static std::optional<T> read(const Value& v) {
    if (v.kind == Value::Kind::null) return std::nullopt;
    return Inner::read(v);
  }
};

template <class T>
struct Codec<std::optional<T>> : OptionalCodec<T> {};

// A stored text that may predate its bound: written cut to `Limit` bytes (on a character
// boundary) unless the writer keeps texts whole, so that one long record cannot make a list
// outgrow its line; read as given. A field's codec.
template <size_t Limit>
struct CutTextCodec {
  static void write(Writer& w, const std::string& v) {
    w.string(w.cuts_bounded_texts() ? utf8_prefix(v, Limit) : std::string_view(v));
  }
  static std::string read(TextReader& r) { return Codec<std::string>::read(r); }
  static std::string read(const Value& v) { return Codec<std::string>::read(v); }
};
template <size_t Limit>
using CutOptionalTextCodec = OptionalCodec<std::string, CutTextCodec<Limit>>;

template <class T>
struct ListCodec {
  static void write(Writer& w, const std::vector<T>& items) {
    w.begin_array();
    for (const auto& item : items) Codec<T>::write(w, item);
    w.end_array();
  }
  static std::vector<T> read(TextReader& r) {
    auto c = r.peek_ws();
    if (!c) r.fail_peek(syntax::eof_value);
    if (*c != '[') r.fail_invalid_type("a sequence");
    std::vector<T> items;
    r.in_container('[', [&] {
      bool first = true;
      while (r.next_element(first)) items.push_back(Codec<T>::read(r));
    });
    return items;
  }
  static std::vector<T> read(const Value& v) {
    if (v.kind != Value::Kind::array) throw invalid_type(found_text(v), "a sequence");
    std::vector<T> items;
    // The count is known, but never reserve more than 1 MiB ahead of what is read.
    items.reserve(std::min(v.items.size(), size_t{1 << 20} / std::max(sizeof(T), size_t{1})));
    for (const auto& item : v.items) items.push_back(Codec<T>::read(item));
    return items;
  }
};

template <class T>
struct Codec<std::vector<T>> : ListCodec<T> {};

// A byte string: written from a table in one pass; read by a tight loop over the form that
// writers produce (digits and commas), which hands anything else, errors included, to the
// general list reader so that every message and position stays what it is.
template <>
struct Codec<std::vector<uint8_t>> {
  static void write(Writer& w, const std::vector<uint8_t>& bytes) { w.byte_array(bytes); }
  static std::vector<uint8_t> read(TextReader& r) {
    std::vector<uint8_t> bytes;
    if (r.try_read_byte_array(bytes)) return bytes;
    return ListCodec<uint8_t>::read(r);
  }
  static std::vector<uint8_t> read(const Value& v) { return ListCodec<uint8_t>::read(v); }
};

// Identifiers: a string, then validated; a failure is the identifier error's own text.
template <class Id>
struct IdentifierCodec {
  static void write(Writer& w, const Id& id) { w.string(id.str()); }
  static Id read(TextReader& r) {
    std::string text = Codec<std::string>::read(r);
    auto id = Id::parse(text);
    if (!id) r.fail_here(custom_error(id_error_text(id.error())));
    return *std::move(id);
  }
  static Id read(const Value& v) {
    auto id = Id::parse(Codec<std::string>::read(v));
    if (!id) throw custom_error(id_error_text(id.error()));
    return *std::move(id);
  }
};

template <class Tag>
struct Codec<Identifier<Tag>> : IdentifierCodec<Identifier<Tag>> {};
template <>
struct Codec<IdempotencyKey> : IdentifierCodec<IdempotencyKey> {};

// A buffered value written back as it was read.
template <>
struct Codec<Value> {
  static void write(Writer& w, const Value& v);
  static Value read(TextReader& r) { return r.read_any(); }
  static Value read(const Value& v) { return v; }
};

// ---- entry points ----

template <class T, class C = Codec<T>>
std::string to_json(const T& value) {
  std::string out;
  Writer w(out);
  C::write(w, value);
  return out;
}

template <class T, class C = Codec<T>>
std::string to_json_indented(const T& value) {
  std::string out;
  Writer w(out, Writer::Layout::indented);
  C::write(w, value);
  return out;
}

// The form the store keeps in its own JSON columns: compact, bounded texts whole.
template <class T, class C = Codec<T>>
std::string to_stored_json(const T& value) {
  std::string out;
  Writer w(out, Writer::Layout::compact, Writer::BoundedTexts::whole);
  C::write(w, value);
  return out;
}

// Reads a whole text as one value; only whitespace may follow it.
template <class T, class C = Codec<T>>
std::expected<T, JsonError> from_json(std::string_view text) {
  try {
    TextReader r(text);
    T value = C::read(r);
    r.finish();
    return value;
  } catch (JsonError& error) {
    return std::unexpected(std::move(error));
  }
}

template <class T, class C = Codec<T>>
std::expected<T, JsonError> from_value(const Value& value) {
  try {
    return C::read(value);
  } catch (JsonError& error) {
    return std::unexpected(std::move(error));
  }
}

// A type whose codec is compiled once, in the one file that defines it, instead of in every
// file that reads or writes the type: the protocol's records and variants are large trees of
// templates, and instantiating them everywhere made up most of the build. Declared (inside
// this namespace) right after the type's own JSON description, before anything uses it.
#define WEXL_JSON_EXTERN_CODEC(T)            \
  template <>                                \
  struct Codec<T> {                          \
    static void write(Writer& w, const T& v); \
    static T read(TextReader& in);           \
    static T read(const Value& v);           \
  }

// Defines such a codec with the engine for its kind of type (RecordCodec, TaggedCodec or
// AdjacentCodec), inside this namespace.
#define WEXL_JSON_DEFINE_CODEC(T, Engine)                                    \
  void Codec<T>::write(Writer& w, const T& v) { Engine<T>::write(w, v); } \
  T Codec<T>::read(TextReader& in) { return Engine<T>::read(in); }         \
  T Codec<T>::read(const Value& v) { return Engine<T>::read(v); }

}  // namespace wexl::json
