#pragma once

#include <memory>

#include "daemon/state/state.h"
#include "proto/rpc_frame.h"

namespace wexl {

// Runs one request frame (schema version already checked, not `subscribe`) and returns the
// frame that answers it; every failure is an error inside that frame.
ResponseFrame handle_request(const std::shared_ptr<DaemonState>& state, RequestFrame frame);

}  // namespace wexl
