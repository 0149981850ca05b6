#pragma once
// The process's limit on open descriptors. Every client connection of the daemon costs two
// descriptors and every session a few more, so the daemon runs with the most it may have.

#include <sys/resource.h>

#include <expected>

#include "daemon/sys/os_error.h"

namespace wexl {

// Raises the soft limit on open descriptors to the hard limit (where the hard limit is
// unlimited, to the most the platform allows) and returns the new soft limit.
std::expected<rlim_t, OsError> raise_open_file_limit();

}  // namespace wexl
