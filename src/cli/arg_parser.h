#pragma once
// The generic engine that reads an argument list against a tree of `CommandSpec` tables.
// Conventions: long options only, as "--name VALUE" or "--name=VALUE"; "--" ends the options;
// positionals may stand between options; an option given twice is refused; "-h" and "--help"
// show the short and the long help screen; "-V" and "--version" exist where the table says;
// every command with subcommands also has a `help` subcommand.

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "cli/arg_matches.h"
#include "cli/arg_table.h"

namespace wexl::cli {

// Why parsing stopped without a command to run: a help or version screen (printed on standard
// output, success) or a refusal (printed on standard error, a usage error).
struct ParseStop {
  enum class Kind { help, version, usage_error };
  Kind kind = Kind::usage_error;
  std::string text;  // the whole screen, ending in a line feed

  bool is_error() const { return kind == Kind::usage_error; }
  int exit_code() const { return is_error() ? 2 : 0; }
};

struct ParsedArgs {
  std::vector<const CommandSpec*> path;  // root first, the command to run last
  ArgMatches globals;                    // the root's global flags
  ArgMatches matches;                    // the last command's own arguments
};

std::expected<ParsedArgs, ParseStop> parse_args(const CommandSpec& root,
                                                std::span<const std::string> args);

}  // namespace wexl::cli
