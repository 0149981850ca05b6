#pragma once
// `account login ALIAS` without --session: the account's interactive login command run in the
// caller's own terminal, on this machine, over SSH or through a connector, after which the
// daemon (when it can be reached) records the account as logged in.

#include <expected>
#include <string>

#include "cli/parsed_command.h"
#include "daemon/store/paths.h"
#include "proto/error.h"
#include "proto/model.h"

namespace wexl::cli {

std::expected<int, StructuredError> handle_account_login(const WexlPaths& paths,
                                                         const AccountLogin& command, bool json);

// The script a remote login runs: the search path, the account's portable profile directory
// (when it has one) and the login command.
std::string remote_login_script(const AccountSummary& account, const std::string& login_command);

// The staged path of a connector's reply: the last line "WEXL_STAGE=DIRECT:/tmp/wexl-direct.*"
// with a safe path, searching from the end; empty when there is none.
std::string staged_login_path(std::string_view output);

}  // namespace wexl::cli
