#pragma once
// `env set`: stores a shared variable's value, read from standard input or from this process's
// environment, never from the command line.

#include <expected>

#include "cli/parsed_command.h"
#include "daemon/store/paths.h"
#include "proto/error.h"

namespace wexl::cli {

std::expected<int, StructuredError> handle_env_set(const WexlPaths& paths, const EnvSet& command,
                                                   bool json);

}  // namespace wexl::cli
