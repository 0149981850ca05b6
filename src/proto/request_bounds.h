#pragma once
// The bounds of the texts a request asks the daemon to store (titles, names, directories,
// commands), checked once for every request before it is served.

#include <optional>

#include "proto/error.h"
#include "proto/rpc_request.h"

namespace wexl {

// The refusal of the first stored text of `request` that is over its bound: invalid_argument,
// naming the member and its limit and quoting the start of the value; none when all fit.
std::optional<StructuredError> check_text_bounds(const Request& request);

}  // namespace wexl
