#pragma once
// The daemon's single-instance lock: an exclusive flock on reviv.lock, held as long as the
// descriptor is open. The file keeps the holder's process id; it is never deleted.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>

#include "daemon/sys/os_error.h"
#include "daemon/sys/unique_fd.h"

namespace wexl {

class DaemonLock {
 public:
  // A lock held by another process fails with EWOULDBLOCK, unchanged.
  static std::expected<DaemonLock, OsError> try_acquire(const std::filesystem::path& lock_path);

  int fd() const { return file_.get(); }

  // The process id the file names: the daemon that holds the lock, or the last one that did.
  // Reads only, so it never takes the lock from a daemon starting at the same moment.
  static std::optional<pid_t> last_holder(const std::filesystem::path& lock_path);

 private:
  explicit DaemonLock(UniqueFd file) : file_(std::move(file)) {}
  UniqueFd file_;
};

}  // namespace wexl
