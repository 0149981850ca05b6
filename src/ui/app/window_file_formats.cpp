#include "ui/app/window_file_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "daemon/sys/unique_fd.h"
#include "proto/text.h"
#include "proto/utf8.h"

namespace wexl::ui {
namespace {

bool has_line_break_or_tab(std::string_view s) {
  return s.find_first_of("\t\n\r") != std::string_view::npos;
}

// Calls `line(text, number)` for each line, without its LF or CR LF, numbered from 1; a last
// line without LF counts.
template <typename F>
void for_each_line(std::string_view text, F&& line) {
  for (size_t number = 1; !text.empty(); ++number) {
    size_t end = text.find('\n');
    std::string_view l = text.substr(0, end);
    if (l.ends_with('\r')) l.remove_suffix(1);
    line(l, number);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// A line's host and path, both trimmed, when it is valid UTF-8 of the form "host TAB path" with
// a valid host id and a non-empty path holding no TAB or CR (the writers never write one).
struct HostPath {
  HostId host;
  std::string_view path;
};
std::optional<HostPath> split_host_path(std::string_view line) {
  if (!is_valid_utf8(line)) return std::nullopt;
  size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  auto host = HostId::parse(text::trim(line.substr(0, tab)));
  std::string_view path = text::trim(line.substr(tab + 1));
  if (!host || path.empty() || has_line_break_or_tab(path)) return std::nullopt;
  return HostPath{*host, path};
}

// Reads the "host TAB path" lines of `text`: `take` gets each good one; the numbers of the
// others, blank lines aside, go to `skipped`.
template <typename F>
void for_each_host_path(std::string_view text, std::vector<size_t>* skipped, F&& take) {
  for_each_line(text, [&](std::string_view line, size_t number) {
    if (text::trim(line).empty()) return;
    auto hp = split_host_path(line);
    if (!hp || !take(*hp)) {
      if (skipped) skipped->push_back(number);
    }
  });
}

}  // namespace

std::string format_recent_folders(const std::vector<RecentFolderEntry>& entries) {
  std::string out;
  for (const RecentFolderEntry& e : entries) {
    if (has_line_break_or_tab(e.path)) continue;
    out += e.host.str();
    out += '\t';
    out += e.path;
    out += '\n';
  }
  return out;
}

std::vector<RecentFolderEntry> parse_recent_folders(std::string_view text,
                                                    std::vector<size_t>* skipped) {
  std::vector<RecentFolderEntry> out;
  for_each_host_path(text, skipped, [&](const HostPath& hp) {
    if (hp.path == "~") return false;
    RecentFolderEntry entry{hp.host, std::string(hp.path)};
    if (out.size() < kMaxRecentFolders && std::ranges::find(out, entry) == out.end()) {
      out.push_back(std::move(entry));
    }
    return true;
  });
  return out;
}

std::string format_pinned_projects(const std::set<std::string>& keys) {
  // std::set<std::string> orders by char_traits<char>::compare, which compares as unsigned
  // bytes, so iteration order is byte order.
  std::string out;
  for (const std::string& key : keys) {
    size_t colon = key.find(':');
    if (colon == std::string::npos) continue;
    std::string_view path = std::string_view(key).substr(colon + 1);
    if (has_line_break_or_tab(path)) continue;
    out.append(key, 0, colon);
    out += '\t';
    out += path;
    out += '\n';
  }
  return out;
}

std::set<std::string> parse_pinned_projects(std::string_view text, std::vector<size_t>* skipped) {
  std::set<std::string> out;
  for_each_host_path(text, skipped, [&](const HostPath& hp) {
    out.insert(project_key(hp.host, hp.path));
    return true;
  });
  return out;
}

std::optional<std::string> format_starred_session(const std::optional<StarredSessionChoice>& c) {
  if (!c) return std::nullopt;
  if (auto* agent = std::get_if<starred::Agent>(&*c)) return "agent:" + agent->profile + "\n";
  return std::string("terminal\n");
}

std::optional<StarredSessionChoice> parse_starred_session(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string_view t = text::trim(text);
  if (t == "terminal") return starred::Terminal{};
  constexpr std::string_view kAgent = "agent:";
  if (t.starts_with(kAgent)) {
    std::string_view profile = text::trim(t.substr(kAgent.size()));
    if (!profile.empty()) return starred::Agent{std::string(profile)};
  }
  return std::nullopt;
}

std::string read_window_file(const std::filesystem::path& path) {
  // Without blocking: a FIFO in the file's place would otherwise wait for a writer forever.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return {};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // Read past the bound to tell a file that is too long; the size fstat gave may be stale.
  std::string text;
  char chunk[16384];
  while (text.size() <= kMaxWindowFileBytes) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  if (text.size() > kMaxWindowFileBytes) return {};
  return text;
}

}  // namespace wexl::ui
