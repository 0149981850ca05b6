#pragma once
// The longest texts the daemon stores from a request: far above any real use, low enough that
// the lists that carry them stay well inside a frame line. A request over a bound is refused;
// a record stored before its bound existed is shown cut to it (its JSON field codec says so)
// while the store keeps it whole.

#include <cstddef>

namespace wexl {

// A directory: the system's path limit (PATH_MAX).
inline constexpr size_t kMaxPathBytes = 4096;
// A title, a display name, an alias or a host name.
inline constexpr size_t kMaxNameBytes = 1024;
// A command line that a shell runs: a connector's commands, a login command.
inline constexpr size_t kMaxCommandBytes = 16 * 1024;
// A shared variable's value: a token, a key, a certificate. Half of what one environment entry
// of a started program may hold on Linux (128 KiB), so every session can still be given it.
inline constexpr size_t kMaxEnvValueBytes = 64 * 1024;

}  // namespace wexl
