#pragma once
// The window's own small text files in the state directory, byte for byte: the recently opened
// folders, the pinned sidebar projects and the starred kind of new sessions. Writers build the
// whole text from the view's state; readers forgive CR LF, a last line without LF, blanks around
// fields and lines they cannot use.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "proto/ids.h"
#include "ui/app/project_key.h"
#include "ui/app/workspace_records.h"

namespace wexl::ui {

inline constexpr size_t kMaxRecentFolders = 30;

// "host TAB path LF" per entry in list order; an entry whose path holds TAB, LF or CR is left
// out (it stays in memory).
std::string format_recent_folders(const std::vector<RecentFolderEntry>& entries);
// File order, at most 30; skips lines without TAB, an empty or "~" path, an invalid host id and
// repeats of a (host, path) pair.
std::vector<RecentFolderEntry> parse_recent_folders(std::string_view text);

// The keys in byte order, each split at its first colon into "host TAB path LF"; a key without a
// colon or whose path holds TAB, LF or CR is left out.
std::string format_pinned_projects(const std::set<std::string>& keys);
// Keys of lines with a valid host id and a non-empty path ("~" allowed).
std::set<std::string> parse_pinned_projects(std::string_view text);

// "terminal\n" or "agent:" profile "\n"; none when nothing is starred (the file goes).
std::optional<std::string> format_starred_session(const std::optional<StarredSessionChoice>& c);
// Exactly "terminal", or "agent:" with a non-empty trimmed rest, once the whole text is trimmed.
std::optional<StarredSessionChoice> parse_starred_session(std::string_view text);

// Far above any real window file (the recent list holds 30 lines).
inline constexpr size_t kMaxWindowFileBytes = 1024 * 1024;

// The whole file, or empty when it is missing, unreadable, not a regular file (a FIFO, a
// device, a directory, also through a link), longer than the bound, or not valid UTF-8. Never
// waits for a writer and never holds more than the bound.
std::string read_window_file(const std::filesystem::path& path);

}  // namespace wexl::ui
