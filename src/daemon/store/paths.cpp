/*
 * Works out the state directory from the environment, derives the fixed paths below it, creates
 * its directories with an ownership check, and clears a socket file that no daemon listens on any
 * more. resolve picks the root, makes it absolute and passes it to from_root; resolve_error turns
 * its failures into structured errors; ensure_dirs and remove_stale_socket_if_dead then act on the
 * resulting paths.
 */
#include "daemon/store/paths.h"

#include <fmt/format.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "daemon/sys/unique_fd.h"

namespace wexl {

std::expected<WexlPaths, OsError> WexlPaths::resolve() {
  std::filesystem::path root;
  // WEXL_HOME takes precedence over HOME whenever it is set, even when HOME is set too.
  if (const char* home = std::getenv("WEXL_HOME")) {
    // Taken as the working directory, an empty value would scatter state wherever a command
    // happens to run; it is far more likely a variable set by mistake.
    if (*home == '\0') {
      return std::unexpected(os_error(std::errc::invalid_argument,
                                      "WEXL_HOME is set but empty: it must name a directory"));
    }
    root = home;
  } else if (const char* user_home = std::getenv("HOME")) {
    root = std::filesystem::path(user_home) / ".wexl";
  } else {
    return std::unexpected(
        os_error(std::errc::no_such_file_or_directory, "HOME environment variable not set"));
  }
  // Example: WEXL_HOME=state in /home/u/proj becomes /home/u/proj/state, so a daemon that runs
  // with "/" as its working directory still agrees with its client.
  if (root.is_relative()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(root, ec);
    if (ec) return std::unexpected(OsError{ec, ec.message()});
    root = absolute;
  }
  return from_root(std::move(root));
}

StructuredError WexlPaths::resolve_error(const OsError& error, bool retryable) {
  // Within resolve, invalid_argument comes only from the empty WEXL_HOME, which is never retryable
  // whatever the caller passes.
  if (error.code == std::errc::invalid_argument) {
    return make_error(ErrorCode::invalid_argument, error.message, false);
  }
  return to_structured(error, retryable);
}

WexlPaths WexlPaths::from_root(std::filesystem::path root) {
  WexlPaths paths;
  paths.db_path = root / "state.db";
  paths.socket_path = root / "reviv.sock";
  paths.lock_path = root / "reviv.lock";
  paths.ssh_dir = root / "ssh";
  paths.secrets_path = root / "secrets.json";
  paths.profiles_dir = root / "profiles";
  // root is moved only after every other path has been built from it.
  paths.root = std::move(root);
  return paths;
}

namespace {

// "name (uid N)", or "uid N" alone for an id without an account.
std::string describe_user(uid_t uid) {
  // Room for the account's strings. If the entry does not fit, getpwuid_r fails and the plain "uid
  // N" form below is used.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return fmt::format("{} (uid {})", found->pw_name, uid);
  }
  return fmt::format("uid {}", uid);
}

// Whoever owns a directory can replace the files in it, whatever its mode: the state
// directory and the ones below it must be the running user's own.
std::expected<void, OsError> check_owner(const std::filesystem::path& dir) {
  // stat follows symbolic links, so a linked directory is judged by the owner of its target.
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(os_error(errno));
  // Compared with the effective user id, the one whose files the process creates.
  uid_t own = ::geteuid();
  if (st.st_uid == own) return {};
  return std::unexpected(
      os_error(std::errc::permission_denied,
               fmt::format("state directory {} is owned by {}, not by the user running wexl ({})",
                           dir.string(), describe_user(st.st_uid), describe_user(own))));
}

}  // namespace

// Root comes first because the other two lie below it. Existing directories are left in place, the
// owner is checked before chmod so another user's directory is never touched, and the first
// failure stops the loop, leaving directories created so far.
std::expected<void, OsError> WexlPaths::ensure_dirs() const {
  for (const auto* dir : {&root, &ssh_dir, &profiles_dir}) {
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) return std::unexpected(OsError{ec, ec.message()});
    if (auto owned = check_owner(*dir); !owned) return owned;
    if (::chmod(dir->c_str(), 0700) != 0) return std::unexpected(os_error(errno));
  }
  return {};
}

namespace paths {

std::expected<void, OsError> remove_stale_socket_if_dead(const std::filesystem::path& socket_path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link at the path is treated as "not a socket" and
  // refused.
  if (::lstat(socket_path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(os_error(errno));
  }
  if (!S_ISSOCK(st.st_mode)) {
    return std::unexpected(
        os_error(std::errc::file_exists,
                 fmt::format("'{}' exists and is not a Unix socket; refusing to remove it",
                             socket_path.string())));
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = socket_path.native();
  // The address was zero-filled, and the name must leave room for a terminating zero: with Linux's
  // 108-byte sun_path, paths of at most 107 bytes pass.
  if (text.size() >= sizeof(addr.sun_path)) {
    return std::unexpected(
        os_error(std::errc::invalid_argument, "path must be shorter than SUN_LEN"));
  }
  std::memcpy(addr.sun_path, text.data(), text.size());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::unexpected(os_error(errno));
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  // A completed connect means a daemon is listening, so the file is left alone.
  if (rc == 0) {
    return std::unexpected(os_error(std::errc::address_in_use, "reviv socket is already live"));
  }
  int err = errno;
  // ECONNREFUSED means no listener on the socket; ENOENT means the file vanished after lstat. Only
  // these two lead to unlink; any other error is returned and the file is kept.
  if (err == ECONNREFUSED || err == ENOENT) {
    if (::unlink(socket_path.c_str()) != 0) return std::unexpected(os_error(errno));
    return {};
  }
  return std::unexpected(os_error(err));
}

}  // namespace paths
}  // namespace wexl
