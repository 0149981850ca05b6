/*
 * Builds the search path given to child processes and finds ssh on it. augmented_env_path splits
 * PATH, or a fixed default when PATH is unset or empty, then appends each per-user and
 * package-manager bin directory that no entry already names, and rejoins the list.
 * resolve_ssh_binary walks that result in order and returns the first regular file named ssh.
 */
#include "ssh/search_path.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace wexl::ssh::transport {
namespace {

// Keeps empty pieces: "a::b" gives ["a", "", "b"] and "" gives [""].
std::vector<std::string> split_keep_empty(std::string_view s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    parts.emplace_back(s.substr(start, pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}

// A path's components, so "/opt/homebrew/bin/" and "/opt//homebrew/bin" compare equal.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  if (path.starts_with('/')) out.emplace_back("/");
  bool first = true;
  for (auto& part : split_keep_empty(path, '/')) {
    // Only a leading "." of a relative path survives, so "./bin" stays distinct from "bin".
    bool leading = first && !path.starts_with('/');
    first = false;
    if (part.empty() || (part == "." && !leading)) continue;
    out.push_back(part);
  }
  return out;
}

std::string join(std::string_view base, std::string_view a, std::string_view b) {
  std::string out(base);
  for (auto part : {a, b}) {
    // Adds '/' only when it is missing, so a HOME of "/" gives "/.local/bin".
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string augmented_env_path() {
  std::string base = env_or_empty("PATH");
  if (base.empty()) base = "/usr/bin:/bin:/usr/sbin:/sbin";
  std::vector<std::string> entries = split_keep_empty(base, ':');

  std::vector<std::string> candidates;
  std::string home = env_or_empty("HOME");
  if (!home.empty()) {
    candidates.push_back(join(home, ".local", "bin"));
    candidates.push_back(join(home, ".cargo", "bin"));
    candidates.push_back(join(home, ".ascii", "bin"));
  }
  candidates.emplace_back("/opt/homebrew/bin");
  candidates.emplace_back("/usr/local/bin");

  for (const auto& candidate : candidates) {
    bool present = false;
    for (const auto& entry : entries)
      present = present || components(entry) == components(candidate);
    if (!present) entries.push_back(candidate);
  }
  std::string joined;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Only an appended HOME-based directory can hold ':', which would split wrongly when read
    // back, so the base without additions is returned instead.
    if (entries[i].find(':') != std::string::npos) return base;
    if (i) joined += ':';
    joined += entries[i];
  }
  return joined;
}

std::string resolve_ssh_binary() {
  for (const auto& entry : split_keep_empty(augmented_env_path(), ':')) {
    // An empty entry means the current directory, which gives the relative name "ssh".
    std::string candidate = entry.empty() ? "ssh" : entry + (entry.ends_with('/') ? "ssh" : "/ssh");
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
  }
  return "/usr/bin/ssh";
}

}  // namespace wexl::ssh::transport
