#pragma once
// The window's own small text files in the state directory, byte for byte: the recently opened
// folders, the pinned sidebar projects and the starred kind of new sessions. Writers build the
// whole text from the view's state; readers forgive CR LF, a last line without LF and blanks
// around fields, and read line by line: a line that is not valid UTF-8 or not of the file's form
// is skipped, the others are kept (and so written again by the next save).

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
// File order, at most 30; skips lines that are not valid UTF-8, lack the TAB or have a second
// one, have an invalid host id or an empty or "~" path, and repeats of a (host, path) pair.
// The numbers (from 1) of the lines skipped as not of the form go to `skipped`.
std::vector<RecentFolderEntry> parse_recent_folders(std::string_view text,
                                                    std::vector<size_t>* skipped = nullptr);

// The keys in byte order, each split at its first colon into "host TAB path LF"; a key without a
// colon or whose path holds TAB, LF or CR is left out.
std::string format_pinned_projects(const std::set<std::string>& keys);
// Keys of valid UTF-8 lines with one TAB, a valid host id and a non-empty path ("~" allowed);
// the numbers of the other lines, blank ones aside, go to `skipped`.
std::set<std::string> parse_pinned_projects(std::string_view text,
                                            std::vector<size_t>* skipped = nullptr);

// "terminal\n" or "agent:" profile "\n"; none when nothing is starred (the file goes).
std::optional<std::string> format_starred_session(const std::optional<StarredSessionChoice>& c);
// Exactly "terminal", or "agent:" with a non-empty trimmed rest, once the whole text is trimmed;
// nothing starred when the text is not valid UTF-8.
std::optional<StarredSessionChoice> parse_starred_session(std::string_view text);

// Far above any real window file (the recent list holds 30 lines).
inline constexpr size_t kMaxWindowFileBytes = 1024 * 1024;

// The whole file, or empty when it is missing, unreadable, not a regular file (a FIFO, a
// device, a directory, also through a link) or longer than the bound. Never waits for a writer
// and never holds more than the bound. Its bytes are not checked: the readers check each line.
std::string read_window_file(const std::filesystem::path& path);

}  // namespace wexl::ui
