/*
 * Stores the parsed values of each argument id and hands them to record builders, which consume
 * them. take empties an entry and flag resets it, so a second read sees nothing. entry marks each
 * id read, so unread() can list the ids a builder skipped. Misuse by the program aborts through
 * mismatch instead of returning an error: an unknown id, reading a flag as a value or a value as a
 * flag, or a stored value of another type.
 */
#include "cli/arg_matches.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace wexl::cli {

// try_emplace leaves an existing entry untouched, so declaring an id twice keeps the values
// already added.
void ArgMatches::declare(const std::string& id) { entries_.try_emplace(id); }

void ArgMatches::set_flag(const std::string& id, bool on) {
  Entry& e = entries_[id];
  e.is_flag = true;
  e.flag_on = on;
}

void ArgMatches::add(const std::string& id, ArgValue value) {
  entries_[id].values.push_back(std::move(value));
}

bool ArgMatches::contains(std::string_view id) const {
  auto it = entries_.find(id);
  // Counts a set flag or any stored value, so a value stored from a default also makes the id
  // present.
  return it != entries_.end() && (it->second.flag_on || !it->second.values.empty());
}

std::vector<std::string> ArgMatches::unread() const {
  std::vector<std::string> out;
  for (const auto& [id, e] : entries_) {
    if (!e.read) out.push_back(id);
  }
  return out;
}

std::vector<std::string> ArgMatches::texts(std::string_view id) {
  std::vector<std::string> out;
  for (auto& value : take(id)) out.push_back(cast<std::string>(id, std::move(value)));
  return out;
}

bool ArgMatches::flag(std::string_view id) {
  Entry& e = entry(id);
  if (!e.is_flag) mismatch(id, "the argument takes a value, not a flag");
  bool on = e.flag_on;
  // Resetting the flag means a second read of the same id returns false.
  e.flag_on = false;
  return on;
}

std::vector<ArgValue> ArgMatches::take(std::string_view id) {
  Entry& e = entry(id);
  if (e.is_flag) mismatch(id, "the argument is a flag");
  return std::exchange(e.values, {});
}

ArgMatches::Entry& ArgMatches::entry(std::string_view id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) mismatch(id, "no argument has this id");
  it->second.read = true;
  return it->second;
}

std::string ArgMatches::missing_text(std::string_view id) {
  return fmt::format("the following required argument was not provided: {}", id);
}

void ArgMatches::mismatch(std::string_view id, std::string_view reason) {
  // A table and its record builder disagree: a defect of the program, not of the input.
  std::fputs(
      fmt::format("Mismatch between definition and access of `{}`. {}\n", id, reason).c_str(),
      stderr);
  std::abort();
}

}  // namespace wexl::cli
