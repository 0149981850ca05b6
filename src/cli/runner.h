#pragma once
// The client branch of the runner: one request over one fresh daemon connection, its answer
// printed.

#include <expected>

#include "cli/request_plan.h"
#include "daemon/store/paths.h"
#include "proto/error.h"

namespace wexl::cli {

// Sending and receiving time-out of a command's connection.
inline constexpr int kRpcTimeoutSeconds = 150;

// Starts the daemon when none answers, sends the request, prints the answer.
std::expected<int, StructuredError> run_request(const WexlPaths& paths, const RequestPlan& plan,
                                                bool json);

}  // namespace wexl::cli
