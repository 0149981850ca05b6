#pragma once
// The help, usage and error screens of the command tree. A command is named by its path from the
// root ("wexl", "session", "write").

#include <span>
#include <string>

#include "cli/arg_table.h"

namespace wexl::cli {

using CommandPath = std::span<const CommandSpec* const>;

// "wexl session write"
std::string command_name(CommandPath path);
// "wexl session write [OPTIONS] <SESSION_ID> [TEXT]"
std::string usage_line(CommandPath path);
// The screen of `-h` (short) or `--help` (long). The two differ where a command has a long about
// or an argument takes a word list: the long screen then lists every word with its help line.
std::string render_help(CommandPath path, bool long_form);
// The screen of the `help` subcommand itself ("wexl help help").
std::string render_help_subcommand_help(CommandPath parent);
// A refusal: "error: ...", the usage line and a pointer to --help.
std::string render_error(const std::string& message, const std::string& usage);

// The one-line about of the `help` subcommand that every group lists.
inline constexpr std::string_view kHelpSubcommandAbout =
    "Print this message or the help of the given subcommand(s)";

}  // namespace wexl::cli
