#pragma once
// Starting the daemon on demand: a client that finds nobody on the socket runs the executable
// with the argument "daemon" as a detached child and waits for the socket to answer.
//
// Threads: the started daemon is waited for by a thread "reviv-reaper" of the client, so that
// it never stays a zombie. That thread is never joined (the daemon outlives most clients): it
// holds only the child's process id and does nothing but wait for it, so it touches nothing
// that process exit destroys.

#include <expected>
#include <filesystem>
#include <optional>

#include "daemon/store/paths.h"
#include "daemon/sys/os_error.h"

namespace wexl::client {

// The path of the running executable.
std::expected<std::filesystem::path, OsError> current_executable();

// Returns once a daemon answers on the socket of `paths`, starting `executable` (by default
// the running executable) as the daemon when none does. Fails as soon as the started program
// ends without answering while no other daemon holds the lock ("wexld exited with status 1
// before it answered"), and otherwise gives up after 3 seconds with "timed out waiting for
// wexld to start".
std::expected<void, OsError> ensure_daemon_running(
    const WexlPaths& paths, const std::optional<std::filesystem::path>& executable = std::nullopt);

}  // namespace wexl::client
