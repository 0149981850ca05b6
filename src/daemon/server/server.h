#pragma once
// DaemonServer: the `daemon` role of the executable. `bind` brings the daemon up in a fixed
// order (open file limit raised to the hard one, directories, instance lock, leftover
// temporary secrets files removed, stale socket, database, repair of sessions a previous
// daemon left, SSH transport, secrets, discovered hosts and accounts, listening socket, shared
// state); `serve_forever` then accepts connections and runs each on a thread of its own.
//
// Threads: the accept loop is the process's main thread and never returns; the daemon process
// ends only by a signal, so no exit-time destruction runs under its threads. Each connection's
// thread ("reviv-conn") belongs to the loop's thread group, and a subscription's hang-up
// watcher ("reviv-sub-eof") is joined when its subscription ends. Sessions' threads and the
// attention worker belong to the state (see DaemonState::shutdown).

#include <expected>
#include <memory>

#include "daemon/state/state.h"
#include "daemon/store/instance_lock.h"
#include "daemon/store/paths.h"
#include "daemon/sys/os_error.h"
#include "daemon/sys/unique_fd.h"

namespace wexl {

class DaemonServer {
 public:
  static std::expected<DaemonServer, OsError> bind(const WexlPaths& paths);

  // Accepts connections for as long as the process lives.
  [[noreturn]] static void serve_forever(DaemonServer server);

  const std::shared_ptr<DaemonState>& state() const { return state_; }

 private:
  DaemonServer(std::shared_ptr<DaemonState> state, DaemonLock lock, UniqueFd listener)
      : state_(std::move(state)), lock_(std::move(lock)), listener_(std::move(listener)) {}

  std::shared_ptr<DaemonState> state_;
  DaemonLock lock_;
  UniqueFd listener_;
};

}  // namespace wexl
