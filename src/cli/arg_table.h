#pragma once
// The tables the parser works from: one `ArgSpec` per argument and one `CommandSpec` per command.
// An argument's option name ("--idempotency-key") and value name ("IDEMPOTENCY_KEY") follow from
// its id, so the tables carry only ids, types, settings and help lines.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/parsed_command.h"
#include "cli/value_lists.h"

namespace wexl::cli {

class ArgMatches;

enum class ArgKind { flag, option, positional };

// How a typed value is checked and stored.
enum class ValueType {
  text,             // any text, kept unchanged
  session_id,       // SessionId::parse
  message_id,       // MessageId::parse
  idempotency_key,  // IdempotencyKey::parse
  count,            // unsigned 64-bit, decimal digits
  size,             // unsigned 16-bit, decimal digits
  word,             // one word of a fixed list
};

struct ArgSpec {
  std::string id;
  ArgKind kind = ArgKind::option;
  ValueType type = ValueType::text;
  std::span<const ValueWord> words;  // the list, for ValueType::word
  bool required = false;
  bool multiple = false;  // a positional taking one or more words
  std::optional<std::string> default_value;
  std::vector<std::string> conflicts;  // ids this argument cannot be given with (both ways)
  std::string help;

  // Table helpers: each returns a changed copy.
  ArgSpec of(ValueType t) const;
  template <class E>
  ArgSpec of_words() const {
    ArgSpec a = *this;
    a.type = ValueType::word;
    a.words = value_words<E>();
    return a;
  }
  ArgSpec req() const;
  ArgSpec optional() const;
  ArgSpec one_or_more() const;
  ArgSpec defaults_to(std::string_view value) const;
  ArgSpec conflicts_with(std::string other) const;

  std::string long_name() const;   // "--idempotency-key"
  std::string value_name() const;  // "IDEMPOTENCY_KEY"
  // How errors and usage lines name it: "--cwd <CWD>", "--enter", "<SESSION_ID>", "[TEXT]".
  std::string display() const;
  bool takes_value() const { return kind != ArgKind::flag; }
};

// A valued option, a flag, or a positional (required unless made optional).
ArgSpec option(std::string id, std::string help);
ArgSpec flag(std::string id, std::string help);
ArgSpec positional(std::string id, std::string help);

// Builds the parsed record of a leaf command from its matches.
using BuildFn = std::function<Commands(ArgMatches&)>;

struct CommandSpec {
  std::string name;
  std::string about;
  std::optional<std::string> long_about;  // shown by --help in place of `about`
  std::vector<ArgSpec> args;
  std::vector<ArgSpec> globals;  // root only: flags accepted after any command word
  std::vector<CommandSpec> subcommands;
  bool subcommand_required = false;  // groups: help when given nothing, else an error
  bool has_version = false;          // the root alone answers --version
  std::optional<std::string> version;
  BuildFn build;  // leaves only

  const CommandSpec* find_subcommand(std::string_view word) const;
  const ArgSpec* find_arg(std::string_view id) const;
};

CommandSpec leaf(std::string name, std::string about, std::vector<ArgSpec> args, BuildFn build);
CommandSpec group(std::string name, std::string about, std::vector<CommandSpec> subcommands);

}  // namespace wexl::cli
