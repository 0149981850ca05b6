/*
 * Builds the list of accounts this machine offers: a fixed local entry, one compute entry per
 * profile named in ~/.aws/config, and one entry per known agent program found on the augmented
 * search path. discover_accounts passes each alias through replace_colons and discovered, which
 * turn it into an "acc_" id through the slug sanitizer, so the alias keeps its colon while the id
 * does not. The config is read whole and is parsed only when it is valid UTF-8.
 * find_binary_on_path and augmented_path_env use the same search path. ensure_local_profile_dir
 * prepares owner-only directories under a profiles directory.
 */
#include "daemon/store/accounts.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "proto/utf8.h"
#include "ssh/search_path.h"

namespace wexl::accounts {

namespace {

// Strips only ASCII white space from both ends. An empty or all-blank view yields an empty view,
// so "  [x] \r" becomes "[x]".
std::string_view trim_ascii(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  size_t begin = s.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(kSpace);
  return s.substr(begin, end - begin + 1);
}

// Takes the text by value so the caller's alias stays intact; "aws:dev" becomes "aws_dev" as the
// seed for the id.
std::string replace_colons(std::string text) {
  for (char& c : text) {
    if (c == ':') c = '_';
  }
  return text;
}

// Every discovered account is marked byok. Only the id is derived, from id_seed; alias and detail
// are stored as given.
AccountSummary discovered(std::string id_seed, std::string alias, AccountKind kind,
                          AccountProvider provider, LoginState state, std::string detail) {
  AccountSummary account;
  // A slug of at most 64 identifier characters always parses.
  account.id = *AccountId::parse("acc_" + ids::sanitize_slug(id_seed, 64));
  account.kind = kind;
  account.provider = provider;
  account.alias = std::move(alias);
  account.auth_mode = AuthMode::byok;
  account.login_state = state;
  account.detail = std::move(detail);
  return account;
}

struct AgentProgram {
  std::string_view program;
  std::string_view alias;
  AccountKind kind;
  AccountProvider provider;
};

// The order here is the order agent accounts appear in discover_accounts. A program that is not on
// the path adds nothing.
constexpr AgentProgram kPrograms[] = {
    {"plim", "plim:default", AccountKind::compute, AccountProvider::plim},
    {"claude", "claude:default", AccountKind::model, AccountProvider::claude},
    {"codex", "codex:default", AccountKind::model, AccountProvider::codex},
    {"agy", "agy:default", AccountKind::model, AccountProvider::antigravity},
};

}  // namespace

std::vector<AccountSummary> discover_accounts() {
  std::vector<AccountSummary> accounts;
  accounts.push_back(discovered("local_this_mac", "local:this-mac", AccountKind::compute,
                                AccountProvider::local, LoginState::logged_in,
                                "Current user on This Mac"));
  // Profiles come in first-appearance order without duplicates, so the aliases stay distinct. The
  // login state stays unknown because discovery checks no login.
  for (const auto& profile : discover_aws_profiles()) {
    std::string alias = "aws:" + profile;
    accounts.push_back(discovered(replace_colons(alias), alias, AccountKind::compute,
                                  AccountProvider::aws, LoginState::unknown,
                                  fmt::format("AWS profile '{}'", profile)));
  }
  for (const auto& agent : kPrograms) {
    auto found = find_binary_on_path(agent.program);
    if (!found) continue;
    std::string alias(agent.alias);
    // The detail records the full path where the program was found.
    accounts.push_back(discovered(replace_colons(alias), alias, agent.kind, agent.provider,
                                  LoginState::unknown, found->string()));
  }
  return accounts;
}

std::vector<std::string> discover_aws_profiles() {
  // With no HOME there is no config to find, so the result is empty rather than an error. The same
  // holds for an unreadable file, a failed read or text that is not valid UTF-8.
  const char* home = std::getenv("HOME");
  if (home == nullptr) return {};
  std::ifstream in(std::filesystem::path(home) / ".aws" / "config", std::ios::binary);
  if (!in) return {};
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (in.bad() || !is_valid_utf8(text)) return {};
  return parse_aws_config_profiles(text);
}

std::vector<std::string> parse_aws_config_profiles(std::string_view text) {
  std::vector<std::string> profiles;
  auto add = [&](std::string_view name) {
    for (const auto& existing : profiles) {
      if (existing == name) return;
    }
    profiles.emplace_back(name);
  };
  size_t start = 0;
  // The <= lets a text without a final newline, or an empty text, still yield its last line. The
  // loop ends through the npos break, not through this condition.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_ascii(line);
    // Only section headers count: "[default]" yields default and "[profile dev]" yields dev. Other
    // sections such as "[sso-session x]" are ignored, and so are key lines.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string_view inner = trim_ascii(line.substr(1, line.size() - 2));
      if (inner == "default") {
        add("default");
      } else if (inner.size() >= 8 && inner.starts_with("profile ")) {
        std::string_view name = trim_ascii(inner.substr(8));
        if (!name.empty()) add(name);
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return profiles;
}

std::optional<std::filesystem::path> find_binary_on_path(std::string_view program) {
  // Each colon-separated entry is tried in order and the first match wins. An empty entry joins to
  // a name relative to the current directory.
  std::string path = ssh::transport::augmented_env_path();
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string entry =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::filesystem::path candidate = std::filesystem::path(entry) / std::string(program);
    struct stat st;
    // stat follows links, so a link to an executable regular file qualifies. 0111 accepts an
    // execute bit for owner, group or others, which is not necessarily one for this user.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) {
      return candidate;
    }
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::vector<std::pair<std::string, std::string>> augmented_path_env() {
  std::string path = ssh::transport::augmented_env_path();
  // A path that is not valid UTF-8 gives an empty list, never an entry with bad text.
  if (!is_valid_utf8(path)) return {};
  return {{"PATH", std::move(path)}};
}

std::expected<std::filesystem::path, StructuredError> ensure_local_profile_dir(
    const std::filesystem::path& profiles_dir, std::string_view relative) {
  std::filesystem::path dir = profiles_dir / std::string(relative);
  std::error_code ec;
  // create_directories also succeeds when dir already exists, so repeated calls succeed.
  std::filesystem::create_directories(dir, ec);
  auto io = [](const std::error_code& error) {
    return std::unexpected(make_error(ErrorCode::io, error.message(), true));
  };
  if (ec) return io(ec);
  // Forces 0700 on all three levels even when they existed before, replacing any wider mode. With
  // a single-component relative, the parent is profiles_dir itself.
  for (const auto& path : {profiles_dir, dir.parent_path(), dir}) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) return io(ec);
  }
  return dir;
}

bool is_valid_aws_profile(std::string_view profile) {
  // A leading "-" is rejected so the name cannot look like an option on a command line. For
  // example, "dev.us-1" passes, while "-x" and "a b" fail.
  if (profile.empty() || profile.size() > 64 || profile.front() == '-') return false;
  for (char c : profile) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace wexl::accounts
