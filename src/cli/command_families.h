#pragma once
// The tables of each command family. The top-level list (command_tree.cpp) mounts them, sets each
// group's about text and marks it as requiring a subcommand.

#include <vector>

#include "cli/arg_matches.h"
#include "cli/arg_table.h"

namespace wexl::cli {

inline constexpr const char* kKeyForRetries = "Optional idempotency key for safe retries";

// The idempotency key option, with the help line the command gives it.
inline ArgSpec idempotency_key_arg(const char* help = kKeyForRetries) {
  return option("idempotency_key", help).of(ValueType::idempotency_key);
}

std::vector<CommandSpec> host_subcommands();
std::vector<CommandSpec> fs_subcommands();
std::vector<CommandSpec> account_subcommands();
std::vector<CommandSpec> env_subcommands();
std::vector<CommandSpec> folder_subcommands();
std::vector<CommandSpec> agent_subcommands();
std::vector<CommandSpec> term_subcommands();
std::vector<CommandSpec> session_subcommands();
std::vector<CommandSpec> pane_subcommands();
std::vector<CommandSpec> mail_subcommands();
std::vector<CommandSpec> skill_subcommands();

// Leaves, each with its about text.
CommandSpec read_command();
CommandSpec event_command();
CommandSpec tell_command();
CommandSpec inbox_command();
CommandSpec bench_command();

}  // namespace wexl::cli
