#pragma once
// The state directory (WEXL_HOME, else ~/.wexl) and the fixed paths inside it, which every role
// resolves first; creation of its directories; and the check that clears a socket left behind
// by a daemon that is gone.

#include <expected>
#include <filesystem>

#include "daemon/sys/os_error.h"

namespace wexl {

struct WexlPaths {
  std::filesystem::path root;
  std::filesystem::path db_path;       // state.db
  std::filesystem::path socket_path;   // reviv.sock
  std::filesystem::path lock_path;     // reviv.lock
  std::filesystem::path ssh_dir;       // ssh
  std::filesystem::path secrets_path;  // secrets.json
  std::filesystem::path profiles_dir;  // profiles

  // From WEXL_HOME, else HOME/.wexl. A relative directory is made absolute against the working
  // directory, so that a daemon started on demand (which runs in "/") finds its client's.
  // An empty WEXL_HOME is refused: it names no directory.
  static std::expected<WexlPaths, OsError> resolve();
  // How a failed resolve is reported: the refused WEXL_HOME as `invalid_argument` (never
  // retryable), any other failure as `io`.
  static StructuredError resolve_error(const OsError& error, bool retryable);
  // The paths below `root`; touches nothing on disk.
  static WexlPaths from_root(std::filesystem::path root);

  // Creates root, ssh and profiles (with parents) and sets each to mode 0700. A directory
  // owned by another user is refused with an error naming it and its owner.
  std::expected<void, OsError> ensure_dirs() const;

  bool operator==(const WexlPaths&) const = default;
};

namespace paths {
// Frees `socket_path` for binding: nothing there, or a socket nobody answers on (removed).
// A live socket is refused ("reviv socket is already live"), and so is anything that is no
// socket, which is left alone.
std::expected<void, OsError> remove_stale_socket_if_dead(const std::filesystem::path& socket_path);
}  // namespace paths

}  // namespace wexl
