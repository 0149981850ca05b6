#pragma once
// Durable replacement of a small private file: write a temporary file beside it, flush it to
// stable storage, rename it over the file, flush the directory.

#include <expected>
#include <filesystem>
#include <string_view>

#include "daemon/sys/os_error.h"

namespace wexl {

// Replaces `path` by `bytes` with mode 0600. The temporary file is `path`'s name, ".tmp." and
// the process id; it is created exclusively, never through a link, and removed on failure.
std::expected<void, OsError> replace_file_atomically(const std::filesystem::path& path,
                                                     std::string_view bytes);

// Flushes a file to stable storage (the full flush where the platform has one).
int full_fsync(int fd);

}  // namespace wexl
