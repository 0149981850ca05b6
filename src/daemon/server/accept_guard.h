#pragma once
// What the daemon's accept loop keeps for the times accept fails: a spare descriptor that,
// given up for a moment, lets it take a waiting connection and answer it when descriptors have
// run out; and a log of accept errors that writes at most one line a second.

#include <chrono>
#include <cstddef>
#include <string_view>

#include "daemon/sys/os_error.h"
#include "daemon/sys/unique_fd.h"

namespace wexl::server {

class AcceptGuard {
 public:
  AcceptGuard();

  // Logs a failed accept: the first at once, then at most one line a second, which counts the
  // failures left out since the line before.
  void log_failure(std::string_view message);
  // After a successful accept: says how many failures went unlogged, if any did.
  void log_recovery();

  // Closes the spare descriptor; false when there was none to give.
  bool release_spare();
  // Opens the spare again (once the connection it made room for is closed).
  void restore_spare();

 private:
  UniqueFd spare_;
  std::chrono::steady_clock::time_point last_logged_{};
  bool logged_any_ = false;
  size_t suppressed_ = 0;
};

// Whether a failed accept failed for want of descriptors (the process's or the system's).
bool out_of_descriptors(const OsError& error);

}  // namespace wexl::server
