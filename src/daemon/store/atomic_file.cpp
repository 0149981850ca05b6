/*
 * Writes a file durably and privately. The bytes are staged in a per-process temporary file beside
 * the target and flushed, then the temporary is renamed over the target and the directory is
 * flushed, so the rename itself survives a crash. temp_path_for gives replace_file_atomically and
 * remove_leftover_temporaries the same "<name>.tmp.<pid>" naming, which is how stale temporaries
 * are recognized. full_fsync uses F_FULLFSYNC on Apple platforms and plain fsync elsewhere.
 */
#include "daemon/store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "daemon/sys/unique_fd.h"
#include "proto/utf8.h"

namespace wexl {

int full_fsync(int fd) {
  for (;;) {
#ifdef __APPLE__
    int rc = ::fcntl(fd, F_FULLFSYNC);
#else
    int rc = ::fsync(fd);
#endif
    // Retries only an interrupted call. Any other failure returns -1 with errno still set for the
    // caller.
    if (rc == 0 || errno != EINTR) return rc;
  }
}

namespace {

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // An empty filename or one that is not valid UTF-8 is replaced by a fixed name. For example, a
  // path ending in "/" gets its temporary under that fixed name in the parent directory.
  if (name.empty() || !is_valid_utf8(name)) name = "secrets.json";
  return path.parent_path() / (name + ".tmp." + std::to_string(::getpid()));
}

std::expected<void, OsError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may write fewer bytes than asked, so the loop moves past what was written: 10 of 30
    // bytes leaves 20 to go. A zero return would loop forever, so it is turned into an error.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0)
      return std::unexpected(os_error(std::errc::io_error, "failed to write whole buffer"));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::expected<void, OsError> write_temp(const std::filesystem::path& temp, std::string_view bytes) {
  // A temporary file left by a crash is ours to replace; unlink removes a link itself, never
  // what it points at, and O_EXCL with O_NOFOLLOW refuses anything put there in between.
  ::unlink(temp.c_str());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(os_error(errno));
  // The open mode is filtered by the umask; fchmod sets exactly 0600 whatever the umask is.
  if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(os_error(errno));
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // The data must reach storage before the rename, or a crash could leave the target name on an
  // incomplete file.
  if (full_fsync(fd.get()) != 0) return std::unexpected(os_error(errno));
  // The descriptor is released so that close's own error can be reported. An EINTR from close is
  // not treated as a failure.
  int fd_raw = fd.release();
  if (::close(fd_raw) != 0 && errno != EINTR) return std::unexpected(os_error(errno));
  return {};
}

}  // namespace

std::expected<size_t, OsError> remove_leftover_temporaries(const std::filesystem::path& path) {
  // The prefix is this process's temporary name cut after its last dot, so "state.json.tmp.4242"
  // becomes "state.json.tmp." and the temporaries of any pid match.
  std::string prefix = temp_path_for(path).filename().string();
  prefix.resize(prefix.rfind('.') + 1);
  // A bare filename lives in the current directory.
  std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
  std::error_code ec;
  std::filesystem::directory_iterator entries(parent, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return 0;
    return std::unexpected(OsError{ec, ec.message()});
  }
  size_t removed = 0;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    std::string name = entries->path().filename().string();
    // A name equal to the prefix, or with anything but digits after it, is not a temporary and
    // stays.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    std::string_view digits = std::string_view(name).substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    if (::unlink(entries->path().c_str()) == 0) {
      ++removed;
    } else if (errno != ENOENT && errno != EISDIR && errno != EPERM) {
      return std::unexpected(os_error(errno));
    }
  }
  // An error from increment is left in ec and reported here.
  if (ec) return std::unexpected(OsError{ec, ec.message()});
  if (removed > 0) {
    // The directory is flushed only when something was removed, so the removals persist. A failure
    // to open or flush it is ignored.
    UniqueFd dir_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.valid()) (void)full_fsync(dir_fd.get());
  }
  return removed;
}

std::expected<void, OsError> replace_file_atomically(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    // Missing parent directories are created first; an existing parent is not an error.
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(OsError{ec, ec.message()});
  }
  std::filesystem::path temp = temp_path_for(path);
  auto fail = [&](OsError error) -> std::expected<void, OsError> {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(error));
  };
  if (auto written = write_temp(temp, bytes); !written) {
    // An EEXIST means someone else's entry is at the temporary name: leave it alone.
    if (written.error().code == std::errc::file_exists) return written;
    return fail(written.error());
  }
  // rename replaces path in one step, so a reader sees either the old file or the new one, never a
  // partial write.
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(os_error(errno));
  // No unlink is done here because the temporary has already become the target; the new contents
  // are in place.
  if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(os_error(errno));
  std::string dir = parent.empty() ? std::string(".") : parent.string();
  // Flushing the directory makes the rename durable. If the directory cannot be opened, the new
  // file is still in place and the call succeeds.
  UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.valid()) (void)full_fsync(dir_fd.get());
  return {};
}

}  // namespace wexl
