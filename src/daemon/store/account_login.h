#pragma once
// Account logins run in the caller's terminal: the AWS SSO login of a profile, and an account's
// interactive login command. Both block until the program ends; its standard output goes to
// the caller's standard error, so a command line printing JSON keeps its output clean.

#include <expected>
#include <filesystem>
#include <optional>

#include "proto/error.h"
#include "proto/model.h"

namespace wexl::accounts {

// `aws sso login --profile <profile>` with every AWS_ variable removed.
std::expected<void, StructuredError> run_aws_sso_login(std::string_view profile,
                                                       bool require_terminal);

// The account's login command (or its provider's default) through /bin/sh -c.
std::expected<void, StructuredError> run_interactive_login_command(
    const AccountSummary& account, const std::filesystem::path& profiles_dir,
    const std::optional<std::filesystem::path>& cwd, bool require_terminal);

// "exit status: 3", or "signal: 9 (SIGKILL)" with " (core dumped)" when a core was written.
std::string exit_status_text(int wait_status);

}  // namespace wexl::accounts
