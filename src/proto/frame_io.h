#pragma once
// Putting one frame line on a stream socket: the whole line is built first, then sent until
// every byte is taken. After a failed send the caller must close the connection: an unknown
// part of the line may already be on it.

#include <sys/types.h>

#include <expected>
#include <functional>
#include <string_view>

#include "proto/error.h"

namespace wexl {

// A frame line may hold at most 2 MiB, its newline included, in both directions: a reader takes
// no more, and a writer sends no longer line.
inline constexpr size_t kMaxFrameLineBytes = 2 * 1024 * 1024;

// One send call: returns the bytes taken, or -1 with errno set.
using SendFn = std::function<ssize_t(int fd, const void* data, size_t size)>;

// The system's send, which never raises SIGPIPE on a peer that has gone.
ssize_t send_no_sigpipe(int fd, const void* data, size_t size);

// Sends `line` completely: retries interrupted sends, continues partial ones, at most
// 2^31-1 bytes a call; a send that takes nothing fails with "failed to write whole buffer".
std::expected<void, StructuredError> send_line(int fd, std::string_view line,
                                               const SendFn& send = send_no_sigpipe);

}  // namespace wexl
