/*
 * Builds and queries the argument and command tables. The ArgSpec helpers each copy the spec and
 * change one setting, so a table entry reads as a chain such as option(...).of(...).req(). Names
 * shown to users are derived from the id alone. CommandSpec lookups scan their vectors in order.
 */
#include "cli/arg_table.h"

#include <cctype>

namespace wexl::cli {

ArgSpec ArgSpec::of(ValueType t) const {
  ArgSpec a = *this;
  a.type = t;
  return a;
}

ArgSpec ArgSpec::req() const {
  ArgSpec a = *this;
  a.required = true;
  return a;
}

ArgSpec ArgSpec::optional() const {
  ArgSpec a = *this;
  a.required = false;
  return a;
}

ArgSpec ArgSpec::one_or_more() const {
  ArgSpec a = *this;
  a.multiple = true;
  return a;
}

ArgSpec ArgSpec::defaults_to(std::string_view value) const {
  ArgSpec a = *this;
  a.default_value = std::string(value);
  return a;
}

ArgSpec ArgSpec::conflicts_with(std::string other) const {
  ArgSpec a = *this;
  a.conflicts.push_back(std::move(other));
  return a;
}

// Each underscore becomes a hyphen and other characters stay as they are, so id "idempotency_key"
// gives "--idempotency-key".
std::string ArgSpec::long_name() const {
  std::string out = "--";
  for (char c : id) out += c == '_' ? '-' : c;
  return out;
}

std::string ArgSpec::value_name() const {
  std::string out;
  // The char is cast to unsigned char before std::toupper, because a negative char value is
  // undefined there. Underscores stay, so "session_id" gives "SESSION_ID".
  for (char c : id) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Flags and options ignore required and multiple. Only positionals fall through to the bracket
// form: a required multiple "text" shows "<TEXT>...", an optional single one "[TEXT]".
std::string ArgSpec::display() const {
  switch (kind) {
    case ArgKind::flag:
      return long_name();
    case ArgKind::option:
      return long_name() + " <" + value_name() + ">";
    case ArgKind::positional:
      break;
  }
  std::string shown = required ? "<" + value_name() + ">" : "[" + value_name() + "]";
  return multiple ? shown + "..." : shown;
}

ArgSpec option(std::string id, std::string help) {
  return ArgSpec{.id = std::move(id), .kind = ArgKind::option, .help = std::move(help)};
}

ArgSpec flag(std::string id, std::string help) {
  return ArgSpec{.id = std::move(id), .kind = ArgKind::flag, .help = std::move(help)};
}

// Positionals alone start required; optional() relaxes one.
ArgSpec positional(std::string id, std::string help) {
  return ArgSpec{
      .id = std::move(id), .kind = ArgKind::positional, .required = true, .help = std::move(help)};
}

// The first entry whose name matches wins, so with duplicate names the earlier entry is found;
// nullptr when none matches.
const CommandSpec* CommandSpec::find_subcommand(std::string_view word) const {
  for (const auto& sub : subcommands) {
    if (sub.name == word) return &sub;
  }
  return nullptr;
}

const ArgSpec* CommandSpec::find_arg(std::string_view id) const {
  for (const auto& arg : args) {
    if (arg.id == id) return &arg;
  }
  return nullptr;
}

CommandSpec leaf(std::string name, std::string about, std::vector<ArgSpec> args, BuildFn build) {
  return CommandSpec{.name = std::move(name),
                     .about = std::move(about),
                     .args = std::move(args),
                     .build = std::move(build)};
}

// A group gets no build function and demands a subcommand.
CommandSpec group(std::string name, std::string about, std::vector<CommandSpec> subcommands) {
  return CommandSpec{.name = std::move(name),
                     .about = std::move(about),
                     .subcommands = std::move(subcommands),
                     .subcommand_required = true};
}

}  // namespace wexl::cli
