/*
 * Lists one directory for the folder picker, either locally or by sending one shell script to an
 * SSH host or a connector target. The local path opens the directory with opendir, skips dot
 * entries and flags directories that hold a .git. The remote paths send listing_script and pass
 * its reply to parse_listing_output, which finds the marker, or accepts a reply of the same form
 * without one, and splits out NUL-ended kind/TAB/name records. Both paths end in sort_entries, so
 * their order is the same.
 */
#include "ssh/fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "proto/text.h"
#include "ssh/connector.h"
#include "ssh/launch_script.h"
#include "ssh/text.h"

namespace wexl::ssh::fs {
namespace {

namespace stdfs = std::filesystem;

// Only "~" and a leading "~/" are expanded; "~user" and every path when HOME is unset pass through
// unchanged. With HOME=/home/a, "~/src" gives "/home/a/src".
std::string expand_home(std::string_view path) {
  const char* home = std::getenv("HOME");
  if (!home) return std::string(path);
  if (path == "~") return home;
  if (path.starts_with("~/")) return (stdfs::path(home) / path.substr(2)).string();
  return std::string(path);
}

// Lowercases code point by code point through utf8proc, so case is ignored for non-ASCII names as
// well.
std::string lower_case(std::string_view name) {
  std::string out;
  for (char32_t cp : text::code_points(name)) {
    text::append_utf8(out,
                      static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  }
  return out;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Calls `field` with each NUL-ended field of `rest`, a last one without its NUL included.
template <typename F>
void for_each_field(std::string_view rest, F&& field) {
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    field(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
}

// Whether a reply without the marker is still a listing: an absolute directory ended by a NUL,
// then only records of a kind, a TAB and a name. A command that never ran the script (one that
// echoes its input, or prints a word) gives no such thing.
bool has_listing_form(std::string_view reply) {
  // "/home/u\0D\tsrc\0" passes, as does "/x\0" alone (an empty directory). "hello" fails, and so
  // does any record lacking a TAB, including an empty one between two NULs.
  size_t nul = reply.find('\0');
  if (!reply.starts_with('/') || nul == std::string_view::npos) return false;
  bool records = true;
  for_each_field(reply.substr(nul + 1), [&](std::string_view record) {
    records = records && record.find('\t') != std::string_view::npos;
  });
  return records;
}

// How much of a reply that is no listing the error quotes.
constexpr size_t kQuotedReplyChars = 80;

// Quotes at most kQuotedReplyChars of the trimmed reply, so a large echoed script does not swamp
// the error.
SshError not_a_listing(std::string_view label, std::string_view reply) {
  std::string_view shown = text::trim(reply);
  std::string detail = "the target's command did not run the directory listing; it printed ";
  if (shown.empty()) return command_failed(std::string(label), std::nullopt, detail + "nothing");
  detail += "\"" + wexl::text::excerpt_for_line(shown, kQuotedReplyChars) + "\"";
  return command_failed(std::string(label), std::nullopt, std::move(detail));
}

}  // namespace

// The quoted path suppresses the remote shell's tilde expansion, so the case statement expands "~"
// itself. A failed cd exits 2 before printing anything. Otherwise the script prints the marker and
// $PWD, each ended by NUL, then one record per entry: D, DG for a directory holding .git, or F.
// "for f in *" skips dot files, and the -e test drops the literal "*" that an empty directory
// leaves.
std::string listing_script(std::string_view path) {
  return "p=" + tmux::shell_quote(path) +
         R"(; case "$p" in '~') p="$HOME";; '~/'*) p="$HOME/${p#'~/'}";; esac; cd "$p" >/dev/null 2>&1 || exit 2; printf 'WEXL_LS_START\0%s\0' "$PWD"; for f in *; do [ -e "$f" ] || continue; if [ -d "$f" ]; then if [ -e "$f/.git" ]; then printf 'DG\t%s\0' "$f"; else printf 'D\t%s\0' "$f"; fi; else printf 'F\t%s\0' "$f"; fi; done)";
}

std::expected<DirListing, SshError> list_local_dir(std::string_view path) {
  std::string expanded = expand_home(path);
  std::string dir = expanded;
  // realpath makes the reported directory absolute and free of links; if it fails, the unresolved
  // text is kept and opendir reports the error.
  if (char* resolved = ::realpath(expanded.c_str(), nullptr)) {
    dir = resolved;
    std::free(resolved);
  }
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) return std::unexpected(errno_error(errno));
  std::vector<DirEntryInfo> entries;
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(handle.get());
    if (!entry) break;
    std::string name = text::lossy_utf8(entry->d_name);
    if (name.starts_with('.')) continue;
    std::string full = (stdfs::path(dir) / entry->d_name).string();
    struct stat st;
    // lstat does not follow links, so a link to a directory is listed as a file, while the .git
    // test uses stat and follows them. An entry that vanishes after readdir is skipped.
    if (::lstat(full.c_str(), &st) != 0) continue;
    bool is_dir = S_ISDIR(st.st_mode);
    bool is_git = is_dir && ::stat((full + "/.git").c_str(), &st) == 0;
    entries.push_back({name, text::lossy_utf8((stdfs::path(dir) / name).string()), is_dir, is_git});
  }
  sort_entries(entries);
  return DirListing{text::lossy_utf8(dir), std::move(entries)};
}

std::expected<DirListing, SshError> list_remote_dir(const SshTransport& transport,
                                                    std::string_view alias,
                                                    const std::optional<std::string>& aws_profile,
                                                    std::string_view path) {
  auto output = transport.run_remote(alias, aws_profile, listing_script(path));
  if (!output) return std::unexpected(output.error());
  return parse_listing_output(alias, path, output->out);
}

std::expected<DirListing, SshError> list_command_dir(std::string_view label,
                                                     std::string_view exec_cmd,
                                                     const std::optional<std::string>& aws_profile,
                                                     std::string_view path) {
  auto output = transport::run_command_remote(label, exec_cmd, aws_profile, listing_script(path));
  if (!output) return std::unexpected(output.error());
  return parse_listing_output(label, path, output->out);
}

std::expected<DirListing, SshError> parse_listing_output(std::string_view label,
                                                         std::string_view requested_path,
                                                         std::string_view output) {
  std::string textual = text::lossy_utf8(output);
  std::string_view rest(textual);
  // The explicit length keeps the trailing NUL in the marker; a view built from the bare literal
  // would stop short of it.
  constexpr std::string_view kMarker("WEXL_LS_START\0", 14);
  // Only the first marker counts, and everything before it, such as a login banner, is dropped.
  if (size_t at = rest.find(kMarker); at != std::string_view::npos) {
    rest.remove_prefix(at + kMarker.size());
  } else if (!has_listing_form(rest)) {
    return std::unexpected(not_a_listing(label, textual));
  }
  size_t nul = rest.find('\0');
  std::string dir(rest.substr(0, nul));
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  // A marker followed directly by NUL leaves the directory empty; the requested path then stands
  // in.
  if (dir.empty()) dir = requested_path;
  std::string base = dir;
  while (base.ends_with('/')) base.pop_back();

  std::vector<DirEntryInfo> entries;
  for_each_field(rest, [&](std::string_view record) {
    size_t tab = record.find('\t');
    if (tab == std::string_view::npos) return;
    std::string_view kind = record.substr(0, tab), name = record.substr(tab + 1);
    // Empty names and names containing "/" are dropped, so each entry is a direct child of the
    // listed directory.
    if (name.empty() || name.find('/') != std::string_view::npos) return;
    // Every kind except D and DG, including F and unknown kinds, counts as a file.
    bool is_dir = kind == "D" || kind == "DG";
    entries.push_back({std::string(name), base + "/" + std::string(name), is_dir, kind == "DG"});
  });
  sort_entries(entries);
  return DirListing{std::move(dir), std::move(entries)};
}

void sort_entries(std::vector<DirEntryInfo>& entries) {
  // Stable, so names equal ignoring case, such as "Readme" and "README", keep the order they
  // arrived in; lower_case runs again on every comparison.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return lower_case(a.name) < lower_case(b.name);
  });
}

}  // namespace wexl::ssh::fs
