#pragma once
// A private state directory (an absolute temporary WEXL_HOME) for tests that run real daemons.
// Every daemon a test starts or adopts is stopped by its process id when the home goes away,
// whatever happened in the test.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace wexl::testing {

// How a test wants its daemon run.
struct DaemonOptions {
  // The daemon's log. Without one it goes to a file of the home's own, copied to the test's
  // standard error once the daemon is stopped: a daemon holding the test's own standard error
  // would keep ctest waiting for it until the time-out when the test itself crashes.
  std::optional<std::filesystem::path> stderr_path;
  std::optional<unsigned long> max_open_files;       // RLIMIT_NOFILE of the daemon
  std::optional<unsigned long> soft_open_files;      // its soft limit alone, below the hard one
  std::vector<std::string> env;                      // NAME=VALUE entries set besides WEXL_HOME
  std::vector<int> ignored_signals;                  // left ignored for the daemon, as by nohup
  std::vector<int> blocked_signals;                  // left in its signal mask
};

class DaemonHome {
 public:
  DaemonHome();
  ~DaemonHome();
  DaemonHome(const DaemonHome&) = delete;
  DaemonHome& operator=(const DaemonHome&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path socket_path() const { return root() / "reviv.sock"; }
  std::filesystem::path lock_path() const { return root() / "reviv.lock"; }

  // Runs `wexl_bin daemon` with WEXL_HOME set to this home and waits (up to 5 s) until its
  // socket accepts connections. Returns the daemon's pid, or none when it did not come up.
  std::optional<pid_t> start_daemon(const std::string& wexl_bin, const DaemonOptions& options = {});
  // The pid the running daemon wrote into its lock file.
  std::optional<pid_t> pid_from_lock() const;
  // Makes the home responsible for stopping `pid` (a daemon started some other way).
  void adopt(pid_t pid);
  // Kills every daemon of this home and waits for each to be gone.
  void stop_all();

 private:
  // Copies the logs of stopped daemons that had none of the test's to standard error.
  void show_logs();

  TempDir dir_;
  TempDir logs_;  // beside the home, so that tests looking into the home find only the daemon's
  std::vector<pid_t> pids_;
  std::vector<std::pair<pid_t, std::filesystem::path>> logs_to_show_;
};

// Whether something accepts connections on the Unix socket at `path`.
bool socket_answers(const std::filesystem::path& path);

}  // namespace wexl::testing
