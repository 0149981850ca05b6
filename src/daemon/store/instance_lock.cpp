#include "daemon/store/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace wexl {

std::expected<DaemonLock, OsError> DaemonLock::try_acquire(const std::filesystem::path& lock_path) {
  // Close-on-exec: no child the daemon starts may hold the lock on after it.
  UniqueFd file(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!file.valid()) return std::unexpected(os_error(errno));
  if (::fchmod(file.get(), 0600) != 0) return std::unexpected(os_error(errno));
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(os_error(errno));
  // The old holder's id is replaced; failures here leave the lock held all the same.
  while (::ftruncate(file.get(), 0) != 0 && errno == EINTR) {
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  (void)::pwrite(file.get(), pid.data(), pid.size(), 0);
  return DaemonLock(std::move(file));
}

std::optional<pid_t> DaemonLock::last_holder(const std::filesystem::path& lock_path) {
  UniqueFd file(::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  char text[32];
  ssize_t got;
  do {
    got = ::pread(file.get(), text, sizeof text, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return std::nullopt;
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(text, text + got, pid);
  if (ec != std::errc{} || pid <= 0 || end == text + got || *end != '\n') return std::nullopt;
  return pid;
}

}  // namespace wexl
