/*
 * Collects the host aliases defined in the user's SSH configuration, following Include lines, with
 * each alias's HostName and any AWS profile named in an "aws ... ssm" ProxyCommand.
 * discover_ssh_hosts starts at ~/.ssh/config. load_config_file reads each file once, keyed by its
 * resolved path, and loads its includes depth first. It then adds the file's own entries from
 * parse_ssh_config, and the first entry seen for an alias is the one kept. read_lines gives the
 * lowercased keyword and value pairs that both the include pass and the parser read, and
 * wildcard_match serves both Include globs and Host patterns.
 */
#include "ssh/config.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "ssh/text.h"

namespace wexl::ssh::config {
namespace {

namespace stdfs = std::filesystem;

// The value keeps its original case and any double quotes; callers strip quotes where they need
// to.
struct Line {
  std::string keyword;  // ASCII lower case
  std::string value;
};

// A keyword ends at any of these; '=' is among them so that "Host=foo" splits the same way as
// "Host foo".
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '=';
}

// The keyword and value of each meaningful line: comments cut outside double quotes, keyword
// up to the first blank or "=", then blanks and "=" skipped.
std::vector<Line> read_lines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  // Together with the break below, the <= lets the last line be read even when the text does not
  // end in a newline.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view raw = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    bool quoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '"') quoted = !quoted;
      if (raw[i] == '#' && !quoted) {
        raw = raw.substr(0, i);
        break;
      }
    }
    std::string_view line = text::trim(raw);
    size_t sep = 0;
    while (sep < line.size() && !is_separator(line[sep])) ++sep;
    // A keyword with no separator after it is dropped, as is a line whose value is empty. Example:
    // "HostName = example.com # db" gives hostname and example.com.
    if (!line.empty() && sep < line.size()) {
      std::string_view keyword = text::trim(line.substr(0, sep));
      size_t v = sep;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t' || line[v] == '=')) ++v;
      std::string_view value = text::trim(line.substr(v));
      if (!keyword.empty() && !value.empty()) {
        lines.push_back({text::ascii_lower(keyword), std::string(value)});
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Include words: double quotes group and are dropped; an empty quoted word counts when white
// space follows it, a last word only when it is not empty.
std::vector<std::string> include_words(std::string_view value) {
  std::vector<std::string> words;
  std::string current;
  // pending marks that the current word has begun, even as an empty quoted one. Example: a "" b
  // gives a, an empty word and b, while a "" at the end gives only a.
  bool quoted = false, pending = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
      pending = true;
    } else if (!quoted &&
               (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
      if (pending || !current.empty()) words.push_back(std::move(current));
      current.clear();
      pending = false;
    } else {
      current += c;
      pending = true;
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::optional<std::string> read_utf8_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string content = buffer.str();
  // Content that the lossy conversion would change is refused, so the file is used only when the
  // conversion leaves it as it is.
  if (text::lossy_utf8(content) != content) return std::nullopt;
  return content;
}

bool is_regular_target(const stdfs::path& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts and a dangling link does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// This key marks a file as loaded. It is the resolved absolute path, so two spellings of one file,
// links to it or a cycle of includes load it only once; when resolution fails, the path as written
// is used.
std::string file_key(const stdfs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : path.string();
}

stdfs::path resolve_include(const std::string& word, const stdfs::path& base_dir) {
  // "~/" is taken relative to the parent of base_dir; when base_dir has no other parent, the word
  // is kept as written. Example: with base /home/u/.ssh, "~/cfg" becomes /home/u/cfg and
  // "conf.d/a" becomes /home/u/.ssh/conf.d/a.
  if (word.starts_with("~/")) {
    stdfs::path parent = base_dir.parent_path();
    if (parent.empty() || parent == base_dir) return word;
    return parent / word.substr(2);
  }
  if (word.starts_with('/')) return word;
  return base_dir / word;
}

bool match_from(const std::vector<char32_t>& p, size_t pi, const std::vector<char32_t>& t,
                size_t ti) {
  // Iterative matcher with backtracking to the last "*".
  size_t star = std::string::npos, mark = 0;
  // On a mismatch after a '*', the star swallows one more text character and matching resumes just
  // past it. Example: "a*c" on "abc": a matches, the star is noted at text 1, b fails against c so
  // the star takes b, then c matches and the pattern is used up.
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
      ++pi, ++ti;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++, mark = ti;
    } else if (star != std::string::npos) {
      pi = star + 1, ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

std::string strip_chars(std::string_view s, std::string_view chars) {
  size_t b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(chars);
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view text_) {
  // It works on code points, so '?' stands for one character rather than one byte; matching is
  // case sensitive.
  return match_from(text::code_points(pattern), 0, text::code_points(text_), 0);
}

std::optional<std::string> extract_aws_profile(std::string_view proxy_command) {
  // Only a command naming both "aws" and "ssm", case-sensitively, is searched.
  if (!text::contains(proxy_command, "aws") || !text::contains(proxy_command, "ssm")) {
    return std::nullopt;
  }
  auto words = text::split_whitespace(proxy_command);
  for (size_t i = 0; i < words.size(); ++i) {
    // The separate "--profile" form ends the search with its next word, even when that word is
    // empty after quote stripping; an empty "--profile=" value lets the scan go on.
    if (words[i] == "--profile") {
      if (i + 1 >= words.size()) return std::nullopt;
      std::string profile = strip_chars(words[i + 1], "'\"");
      if (profile.empty()) return std::nullopt;
      return profile;
    }
    if (words[i].starts_with("--profile=")) {
      std::string profile = strip_chars(std::string_view(words[i]).substr(10), "'\"");
      if (!profile.empty()) return profile;
    }
  }
  return std::nullopt;
}

std::vector<SshHostEntry> parse_ssh_config(std::string_view text_) {
  std::vector<SshHostEntry> entries;
  std::vector<size_t> current;        // indices into entries
  std::vector<std::string> patterns;  // wildcard patterns of the current block
  std::vector<std::pair<std::string, std::string>> pattern_profiles;
  // Keywords before the first Host line, or after a Match line, apply to no entry, since current
  // is empty then.
  for (const Line& line : read_lines(text_)) {
    if (line.keyword == "host") {
      current.clear();
      patterns.clear();
      for (auto& word : text::split_whitespace(line.value)) {
        // Negated words are skipped and wildcard words are kept for the pattern pass below.
        // Literal words reuse an existing entry, so an alias repeated in later blocks stays a
        // single entry.
        if (word.starts_with('!')) continue;
        if (word.find_first_of("*?") != std::string::npos) {
          patterns.push_back(word);
          continue;
        }
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const SshHostEntry& e) { return e.alias == word; });
        if (it == entries.end()) {
          entries.push_back({word, std::nullopt, std::nullopt});
          it = entries.end() - 1;
        }
        // These are indices rather than iterators because later push_back calls may move the
        // entries.
        current.push_back(static_cast<size_t>(it - entries.begin()));
      }
    } else if (line.keyword == "match") {
      current.clear();
      patterns.clear();
    } else if (line.keyword == "hostname") {
      std::string hostname = strip_chars(line.value, "\"");
      for (size_t i : current) {
        // The first HostName set for an entry is kept; later blocks naming the same alias do not
        // replace it.
        if (!entries[i].hostname) entries[i].hostname = hostname;
      }
    } else if (line.keyword == "proxycommand") {
      auto profile = extract_aws_profile(line.value);
      if (!profile) continue;
      for (size_t i : current) {
        if (!entries[i].aws_profile) entries[i].aws_profile = *profile;
      }
      for (const auto& pattern : patterns) pattern_profiles.emplace_back(pattern, *profile);
    }
  }
  // After all lines, an entry still without a profile takes the first pattern, in file order, that
  // matches its alias or its HostName. Example: "Host *.prod" with "--profile prod" gives prod to
  // web.prod and to an alias whose HostName is db.prod.
  for (auto& entry : entries) {
    if (entry.aws_profile) continue;
    for (const auto& [pattern, profile] : pattern_profiles) {
      if (wildcard_match(pattern, entry.alias) ||
          (entry.hostname && wildcard_match(pattern, *entry.hostname))) {
        entry.aws_profile = profile;
        break;
      }
    }
  }
  return entries;
}

std::vector<stdfs::path> read_include_dir(const stdfs::path& dir, std::string_view pattern) {
  std::vector<stdfs::path> files;
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), &::closedir);
  if (!handle) return files;
  while (dirent* entry = ::readdir(handle.get())) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // The pattern has no rule for a leading dot, so "*" also matches hidden names; a missing
    // folder gives no files.
    if (!wildcard_match(pattern, name)) continue;
    if (is_regular_target(dir / entry->d_name)) files.push_back(dir / entry->d_name);
  }
  // readdir order is unspecified; sorting by name bytes makes the load order, and so which entry
  // wins for a repeated alias, the same on every run.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.filename().native() < b.filename().native();
  });
  return files;
}

void load_config_file(const stdfs::path& file, const stdfs::path& base_dir,
                      std::set<std::string>& loaded, std::vector<SshHostEntry>& out) {
  // A file is marked as loaded before it is read, so a cycle of includes stops here and an
  // unreadable file is not tried again.
  if (!loaded.insert(file_key(file)).second) return;
  auto content = read_utf8_file(file);
  if (!content) return;
  std::vector<Line> lines = read_lines(*content);
  for (const Line& line : lines) {
    if (line.keyword != "include") continue;
    // Every Include is followed before this file's own hosts are added, wherever the line stands.
    // Because out keeps the first entry for each alias, a host from an included file wins over one
    // of the same alias here.
    for (const auto& word : include_words(line.value)) {
      // base_dir is passed down unchanged, so a relative include inside an included file resolves
      // against the same base folder, not the folder of the including file.
      stdfs::path target = resolve_include(word, base_dir);
      std::string name = target.filename().string();
      if (name.empty() || name == "." || name == ".." || text::lossy_utf8(name) != name) continue;
      // Only a '*' in the last part makes a glob; a '?' alone, or a wildcard in a folder part, is
      // taken literally.
      if (name.find('*') != std::string::npos) {
        for (const auto& match : read_include_dir(target.parent_path(), name)) {
          load_config_file(match, base_dir, loaded, out);
        }
      } else if (is_regular_target(target)) {
        load_config_file(target, base_dir, loaded, out);
      }
    }
  }
  for (auto& entry : parse_ssh_config(*content)) {
    bool known = std::any_of(out.begin(), out.end(),
                             [&](const SshHostEntry& e) { return e.alias == entry.alias; });
    if (!known) out.push_back(std::move(entry));
  }
}

std::vector<SshHostEntry> discover_ssh_hosts() {
  const char* home = std::getenv("HOME");
  // Without HOME there is no config to read, so no host is found.
  if (!home) return {};
  stdfs::path base = stdfs::path(home) / ".ssh";
  std::set<std::string> loaded;
  std::vector<SshHostEntry> out;
  load_config_file(base / "config", base, loaded, out);
  return out;
}

}  // namespace wexl::ssh::config
