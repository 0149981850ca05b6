#pragma once
// The values one parsed command line holds for its final command, keyed by argument id, already
// checked and typed by the parser. Record builders read each id once, with the type under which
// the argument is defined.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/value_lists.h"
#include "proto/ids.h"

namespace wexl::cli {

// A member of a fixed word list, as the index into that list.
struct WordIndex {
  const ValueWord* list = nullptr;  // identifies the list
  size_t index = 0;
};

using ArgValue =
    std::variant<std::string, uint64_t, uint16_t, SessionId, MessageId, IdempotencyKey, WordIndex>;

// A record builder asked for a value the parser did not supply; reported like a parse error.
struct MissingArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ArgMatches {
 public:
  // Filled in by the parser: every defined id is declared, flags with their state.
  void declare(const std::string& id);
  void set_flag(const std::string& id, bool on);
  void add(const std::string& id, ArgValue value);
  bool contains(std::string_view id) const;  // given, or filled from a default
  // Ids that no reader has asked for yet: a record builder that leaves one unread has drifted
  // from its table.
  std::vector<std::string> unread() const;

  // Readers for the record builders. Each consumes the id.
  std::string text(std::string_view id) { return required<std::string>(id); }
  std::optional<std::string> opt_text(std::string_view id) { return optional<std::string>(id); }
  std::vector<std::string> texts(std::string_view id);
  bool flag(std::string_view id);

  template <class T>
  T required(std::string_view id) {
    auto value = optional<T>(id);
    if (!value) throw MissingArgument(missing_text(id));
    return std::move(*value);
  }
  template <class T>
  std::optional<T> optional(std::string_view id) {
    auto values = take(id);
    if (values.empty()) return std::nullopt;
    return cast<T>(id, std::move(values.front()));
  }
  template <class E>
  E word(std::string_view id) {
    auto value = opt_word<E>(id);
    if (!value) throw MissingArgument(missing_text(id));
    return *value;
  }
  template <class E>
  std::optional<E> opt_word(std::string_view id) {
    auto index = optional<WordIndex>(id);
    if (!index) return std::nullopt;
    if (index->list != value_words<E>().data()) mismatch(id, "the value list differs");
    return static_cast<E>(index->index);
  }

 private:
  struct Entry {
    bool flag_on = false;
    bool is_flag = false;
    bool read = false;
    std::vector<ArgValue> values;
  };

  std::vector<ArgValue> take(std::string_view id);
  Entry& entry(std::string_view id);
  static std::string missing_text(std::string_view id);
  [[noreturn]] static void mismatch(std::string_view id, std::string_view reason);

  template <class T>
  static T cast(std::string_view id, ArgValue value) {
    if (auto* typed = std::get_if<T>(&value)) return std::move(*typed);
    mismatch(id, "the stored value has another type");
  }

  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace wexl::cli
