#pragma once
// The window lives in a module of its own, loaded only by the window role: the command-line and
// daemon roles then never map the toolkit's libraries, which would cost every command's start.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "proto/error.h"

namespace wexl::cli {

// Where the module is looked for, in order: beside the executable (a build directory), then in
// the installed layout's lib/wexl.
std::vector<std::filesystem::path> window_module_candidates(const std::filesystem::path& exe);

// Loads the module and runs the window until the application quits.
std::expected<void, StructuredError> run_window_module(int& argc, char** argv);

}  // namespace wexl::cli
