#pragma once
// The command tree of `wexl` and the one call that turns an argument list into a `Cli` record.

#include <expected>
#include <span>
#include <string>

#include "cli/arg_parser.h"
#include "cli/arg_table.h"
#include "cli/parsed_command.h"

namespace wexl::cli {

inline constexpr std::string_view kProgramName = "wexl";
inline constexpr std::string_view kVersion = "0.1.0";

// The root with its eighteen top-level commands; built once per process.
const CommandSpec& command_tree();

// Parses the arguments after the program name. A help or version request, or a refusal, comes
// back as a ParseStop holding the screen to print and the exit status.
std::expected<Cli, ParseStop> parse_command_line(std::span<const std::string> args);

}  // namespace wexl::cli
