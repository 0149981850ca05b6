#pragma once
// Where the window finds its daemon, and how it opens a connection to it: make sure a daemon
// runs (starting one when nothing answers), connect, set the connection's time-outs.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>

#include "client/client.h"
#include "daemon/store/paths.h"

namespace wexl::ui {

struct DaemonEndpoint {
  WexlPaths paths;
  // The program started as the daemon; the running executable when none.
  std::optional<std::filesystem::path> daemon_executable;
};

std::expected<DaemonClient, OsError> open_daemon_connection(const DaemonEndpoint& endpoint,
                                                            std::chrono::milliseconds timeout);

}  // namespace wexl::ui
