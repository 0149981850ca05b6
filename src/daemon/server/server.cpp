#include "daemon/server/server.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "client/unix_socket.h"
#include "daemon/server/accept_guard.h"
#include "daemon/server/connection.h"
#include "daemon/store/atomic_file.h"
#include "daemon/store/discovery.h"
#include "daemon/sys/fd_limit.h"
#include "daemon/sys/process_signals.h"
#include "daemon/sys/pty_platform.h"
#include "daemon/sys/thread_group.h"

namespace wexl {
namespace {

constexpr int kListenBacklog = 128;
// After a failed accept that freed no waiting connection the loop waits this long, so that a
// lasting failure does not spin a core.
constexpr auto kAcceptErrorPause = std::chrono::milliseconds(50);

// How long the accept loop waits for the request of a connection it refuses: short, since no
// other connection is accepted meanwhile.
constexpr auto kAcceptRefusalWait = std::chrono::milliseconds(100);

OsError wrapped(std::string text) { return os_error(std::errc::io_error, std::move(text)); }

// Only the daemon's own user may talk to it; the socket's mode alone does not say who connects.
bool peer_is_own_user(int fd) {
  auto uid = unix_socket::peer_uid(fd);
  return uid && *uid == ::geteuid();
}

// Accepts one waiting connection and answers it that it cannot be served. False when there
// was none to take.
bool take_and_refuse(int listener) {
  auto waiting = unix_socket::accept(listener);
  if (!waiting) return false;
  if (peer_is_own_user(waiting->get())) {
    connection::refuse(*std::move(waiting), std::string(connection::kNoDescriptorLeft),
                       kAcceptRefusalWait);
  }
  return true;
}

}  // namespace

std::expected<DaemonServer, OsError> DaemonServer::bind(const WexlPaths& paths) {
  // Each connection costs descriptors: the daemon takes all it is allowed before it serves.
  if (auto limit = raise_open_file_limit(); !limit) {
    spdlog::warn("could not raise the open file limit: {}", limit.error().message);
  }
  if (auto made = paths.ensure_dirs(); !made) return std::unexpected(made.error());
  auto lock = DaemonLock::try_acquire(paths.lock_path);
  if (!lock) return std::unexpected(lock.error());
  // A crash while the secrets file was being replaced leaves its temporary copy, secret values
  // and all; with the lock held no other writer can own one, so every such file goes.
  if (auto removed = remove_leftover_temporaries(paths.secrets_path); !removed) {
    spdlog::warn("could not clear leftover temporary secrets files: {}", removed.error().message);
  } else if (*removed > 0) {
    spdlog::info("removed leftover temporary secrets files (count={})", *removed);
  }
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
  server::AcceptGuard guard;
  // Never joined: the loop never ends, and the process ends only by a signal.
  ThreadGroup connections;
  while (true) {
    // Any thread of the daemon may have taken the spare's number while it was given up; it is
    // taken back as soon as a descriptor is free, so that the next exhaustion can be answered.
    guard.restore_spare();
    auto connection = unix_socket::accept(server.listener_.get());
    if (!connection) {
      guard.log_failure(connection.error().message);
      if (server::out_of_descriptors(connection.error()) && guard.release_spare()) {
        // The freed descriptor takes the oldest waiting connection, which is told why it is
        // not served instead of waiting on; the spare is taken back once it is closed.
        bool taken = take_and_refuse(server.listener_.get());
        guard.restore_spare();
        if (taken) continue;
      }
      std::this_thread::sleep_for(kAcceptErrorPause);
      continue;
    }
    guard.log_recovery();
    if (!peer_is_own_user(connection->get())) {
      spdlog::warn("refused a connection on reviv.sock from another user");
      continue;
    }
    // Both of the connection's descriptors are taken here, on the accept loop, so that a
    // connection that cannot have its second is refused while its first is still held: taken
    // on the connection's thread, the second could be the spare's number given up meanwhile.
    auto writer = unix_socket::duplicate(connection->get());
    if (!writer) {
      connection::refuse(*std::move(connection), std::string(connection::kNoDescriptorLeft),
                         kAcceptRefusalWait);
      continue;
    }
    // The thread owns the descriptors from its start; until then they stay here, so that a
    // thread that cannot be started still leaves the connection to answer.
    int socket = connection->release();
    int reply = writer->release();
    bool started = connections.spawn("reviv-conn", [state = server.state_, socket, reply] {
      handle_connection(state, UniqueFd(socket), UniqueFd(reply));
    });
    if (!started) {
      UniqueFd closed(reply);
      connection::refuse(UniqueFd(socket), std::string(connection::kNoThreadLeft),
                         kAcceptRefusalWait);
    }
  }
}

}  // namespace wexl
