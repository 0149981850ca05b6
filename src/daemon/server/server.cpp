#include "daemon/server/server.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "daemon/server/connection.h"
#include "daemon/server/unix_socket.h"
#include "daemon/store/discovery.h"
#include "daemon/sys/process_signals.h"
#include "daemon/sys/pty_platform.h"

namespace wexl {
namespace {

constexpr int kListenBacklog = 128;
// After a failed accept (descriptors used up, for one) the loop waits this long, so that a
// lasting failure neither spins a core nor floods the log.
constexpr auto kAcceptErrorPause = std::chrono::milliseconds(50);

OsError wrapped(std::string text) { return os_error(std::errc::io_error, std::move(text)); }

// Only the daemon's own user may talk to it; the socket's mode alone does not say who connects.
bool peer_is_own_user(int fd) {
  auto uid = unix_socket::peer_uid(fd);
  return uid && *uid == ::geteuid();
}

}  // namespace

std::expected<DaemonServer, OsError> DaemonServer::bind(const WexlPaths& paths) {
  if (auto made = paths.ensure_dirs(); !made) return std::unexpected(made.error());
  auto lock = DaemonLock::try_acquire(paths.lock_path);
  if (!lock) return std::unexpected(lock.error());
  if (auto freed = paths::remove_stale_socket_if_dead(paths.socket_path); !freed) {
    return std::unexpected(freed.error());
  }

  auto db = DaemonDb::open_writer(paths.db_path);
  if (!db) return std::unexpected(wrapped(db.error().message()));
  auto orphaned = db->mark_orphaned_local_sessions();
  if (!orphaned) return std::unexpected(wrapped(orphaned.error().message()));
  if (!orphaned->empty()) {
    spdlog::info("marked orphaned local sessions as exited (count={})", orphaned->size());
  }

  auto ssh = SshTransport::create(paths.ssh_dir);
  if (!ssh) return std::unexpected(wrapped(ssh.error().message()));
  auto secrets = EnvSecretStore::load(paths.secrets_path);
  if (!secrets) return std::unexpected(secrets.error());
  if (auto seeded = discovery::seed_discovery(*db); !seeded) {
    return std::unexpected(wrapped(seeded.error().message()));
  }

  auto listener = unix_socket::listen(paths.socket_path, kListenBacklog);
  if (!listener) return std::unexpected(listener.error());
  if (::chmod(paths.socket_path.c_str(), 0600) != 0) return std::unexpected(os_error(errno));

  auto state = std::make_shared<DaemonState>(*std::move(db), *std::move(ssh), paths.root,
                                             *std::move(secrets));
  return DaemonServer(std::move(state), *std::move(lock), *std::move(listener));
}

void DaemonServer::serve_forever(DaemonServer server) {
  while (true) {
    auto connection = unix_socket::accept(server.listener_.get());
    if (!connection) {
      spdlog::warn("accept error on reviv.sock: {}", connection.error().message);
      std::this_thread::sleep_for(kAcceptErrorPause);
      continue;
    }
    if (!peer_is_own_user(connection->get())) {
      spdlog::warn("refused a connection on reviv.sock from another user");
      continue;
    }
    try {
      std::thread([state = server.state_, socket = *std::move(connection)]() mutable {
        platform::set_current_thread_name("reviv-conn");
        handle_connection(std::move(state), std::move(socket));
      }).detach();
    } catch (const std::system_error&) {
      // The connection closes without an answer; the loop goes on.
    }
  }
}

namespace server {

int run_daemon_role() {
  ignore_sigpipe();
  auto paths = WexlPaths::resolve();
  if (!paths) {
    std::fprintf(stderr, "error: %s\n", paths.error().message.c_str());
    return 1;
  }
  auto server = DaemonServer::bind(*paths);
  if (!server) {
    std::fprintf(stderr, "error: %s\n", server.error().message.c_str());
    return 1;
  }
  DaemonServer::serve_forever(*std::move(server));
}

}  // namespace server
}  // namespace wexl
