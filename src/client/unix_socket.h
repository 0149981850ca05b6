#pragma once
// Unix-domain stream sockets as the daemon and its clients use them, behind the few calls whose
// form differs between Linux and macOS (peer credentials, the no-SIGPIPE socket option).

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>

#include "daemon/sys/os_error.h"
#include "daemon/sys/unique_fd.h"

namespace wexl::unix_socket {

// A connected stream socket (close-on-exec), or the system's connect error.
std::expected<UniqueFd, OsError> connect(const std::filesystem::path& path);

// A socket bound at `path` and listening (close-on-exec). The file is created by bind with the
// process's umask; the caller sets its mode.
std::expected<UniqueFd, OsError> listen(const std::filesystem::path& path, int backlog);

// One accepted connection (close-on-exec); EINTR is retried.
std::expected<UniqueFd, OsError> accept(int listener);

// A second descriptor on the same socket, close-on-exec.
std::expected<UniqueFd, OsError> duplicate(int fd);

// The effective user id of the process on the other end of a connected socket.
std::expected<uid_t, OsError> peer_uid(int fd);

// Sets SO_SNDTIMEO or SO_RCVTIMEO; none clears it.
std::expected<void, OsError> set_send_timeout(int fd,
                                              std::optional<std::chrono::milliseconds> timeout);
std::expected<void, OsError> set_receive_timeout(int fd,
                                                 std::optional<std::chrono::milliseconds> timeout);

// Asks for a send buffer of `bytes` (SO_SNDBUF); the system may grant less.
std::expected<void, OsError> set_send_buffer(int fd, int bytes);

}  // namespace wexl::unix_socket
