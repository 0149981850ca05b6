#pragma once
// A login session (account_login_session): an account's interactive login command run in a
// new shell-kind session, on this machine or on a remote target. On this machine a command
// that exits 0 marks the account logged in.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "proto/error.h"
#include "proto/ids.h"
#include "proto/rpc_request.h"
#include "proto/rpc_response.h"

namespace wexl {

class DaemonState;

inline constexpr std::string_view kLoginScope = "account_login_session";

// SHA-256 (lower-case hex) of the compact JSON array of the scope, selector, target and cwd.
std::string login_request_hash(const request::AccountLoginSession& request);

// Holds the operation mark of the key around the launch.
std::expected<ResponseData, StructuredError> launch_login_session(
    const std::shared_ptr<DaemonState>& state, const std::optional<IdempotencyKey>& key,
    const request::AccountLoginSession& request);

std::expected<ResponseData, StructuredError> launch_account_login_session(
    const std::shared_ptr<DaemonState>& state, const std::optional<IdempotencyKey>& key,
    const std::string& request_hash, const request::AccountLoginSession& request);

}  // namespace wexl
