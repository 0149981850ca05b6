/*
 * Opens a daemon connection in three steps: make sure a daemon runs, connect, then set the RPC
 * timeout. The first failure is returned.
 */
#include "ui/app/daemon_endpoint.h"

#include "client/daemon_start.h"

namespace wexl::ui {

std::expected<DaemonClient, OsError> open_daemon_connection(const DaemonEndpoint& endpoint,
                                                            std::chrono::milliseconds timeout) {
  if (auto running = client::ensure_daemon_running(endpoint.paths, endpoint.daemon_executable);
      !running) {
    return std::unexpected(running.error());
  }
  auto client = DaemonClient::connect_only(endpoint.paths);
  if (!client) return std::unexpected(client.error());
  // If the timeout cannot be set, the connected client is discarded rather than returned.
  if (auto set = client->set_rpc_timeout(timeout); !set) return std::unexpected(set.error());
  return client;
}

}  // namespace wexl::ui
