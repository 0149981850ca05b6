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

// Removes the temporary files a crash left beside `path` (its name, ".tmp." and digits) and
// returns how many went. Only for a caller that alone writes `path` (the daemon under its
// instance lock): a temporary of a live writer would be removed as well. Links are removed,
// never followed; directories are left alone.
std::expected<size_t, OsError> remove_leftover_temporaries(const std::filesystem::path& path);

// Flushes a file to stable storage (the full flush where the platform has one).
int full_fsync(int fd);

}  // namespace wexl
