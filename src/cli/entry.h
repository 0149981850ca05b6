#pragma once
// The one entry of the executable: logging, parsing, the choice of role, and the one report of
// a failure with its exit status.

#include <expected>
#include <optional>

#include "cli/parsed_command.h"
#include "proto/error.h"

namespace wexl::cli {

// The process's main: returns the exit status.
int wexl_main(int argc, char** argv);

// Runs a parsed command (none: the desktop window); an exit status, or the error to report.
std::expected<int, StructuredError> run(const std::optional<Commands>& command, bool json);

// Prints one error report: the envelope on standard output with `json`, else "error: …" on
// standard error.
void report_error(bool json, const StructuredError& error);

}  // namespace wexl::cli
