#pragma once
// Bringing a remote session back to life after the daemon lost its local attachment (a restart,
// a detach, a dropped connection): a new local attach command for the tmux session that kept
// running on the far side.

#include <cstdint>
#include <expected>
#include <memory>

#include "proto/error.h"
#include "proto/model.h"
#include "proto/rpc_response.h"

namespace wexl {

class DaemonState;

// Checks the remote tmux session, starts the attach command on a new pseudo-terminal of
// `cols` by `rows`, marks the session running and answers an empty output at offset 0.
std::expected<ResponseData, StructuredError> reattach_remote(
    const std::shared_ptr<DaemonState>& state, const SessionSummary& session,
    const TargetSummary& target, uint16_t cols, uint16_t rows);

}  // namespace wexl
