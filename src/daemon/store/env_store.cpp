/*
 * Keeps shared variable values as a JSON object of strings in one file. EnvSecretStore::load
 * validates the file into a map and restricts it to mode 0600. set and remove change the map and
 * then rewrite the whole file through save, putting the map back when the write fails so map and
 * file agree. keyed_digest creates a random salt on first use and stores it in the same file under
 * a reserved member that get, remove and the presence reader hide. The free functions read the
 * environment or the file without a store.
 */
#include "daemon/store/env_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "daemon/store/atomic_file.h"
#include "daemon/store/sha256.h"
#include "daemon/sys/unique_fd.h"
#include "proto/json_codec.h"
#include "proto/utf8.h"

namespace wexl {

namespace {

// detect_curated_host_env_names reports names in this order.
constexpr std::array<std::string_view, 13> kCuratedNames{"GITHUB_TOKEN",
                                                         "GH_TOKEN",
                                                         "LINEAR_API_KEY",
                                                         "HF_TOKEN",
                                                         "WANDB_API_KEY",
                                                         "NPM_TOKEN",
                                                         "CARGO_NET_GIT_FETCH_WITH_CLI",
                                                         kLogFilterVariable,
                                                         "ANTHROPIC_API_KEY",
                                                         "ANTHROPIC_BASE_URL",
                                                         "OPENAI_API_KEY",
                                                         "OPENAI_BASE_URL",
                                                         "GEMINI_API_KEY"};

// 32 random bytes become 64 hex characters; keyed_digest only requires at least 32, so a stored
// salt of that length passes.
constexpr size_t kSaltBytes = 32;

// Reads a whole file; ENOENT and friends come back as the error code.
std::expected<std::string, OsError> read_file(const std::filesystem::path& path) {
  // Reads until end of file, retrying on EINTR; the open error, including ENOENT, is returned as
  // an OsError for load to inspect.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(os_error(errno));
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool only_whitespace(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The members of a JSON object of strings; none when the text is anything else.
std::optional<std::map<std::string, std::string>> decode_secrets(std::string_view text) {
  // Any non-object text, or any member whose value is not a string, rejects the whole text;
  // {"A":"x","B":1} gives none.
  auto value = json::from_json<json::Value>(text);
  if (!value || value->kind != json::Value::Kind::object) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& member : value->members) {
    if (member.value.kind != json::Value::Kind::string) return std::nullopt;
    out.insert_or_assign(member.name, member.value.string);  // a repeat: the last one wins
  }
  return out;
}

std::expected<std::string, OsError> random_salt() {
  // Loops until all 32 bytes arrive, since a read may return fewer; end of input before that is an
  // error.
  UniqueFd fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(os_error(errno));
  std::string bytes(kSaltBytes, '\0');
  size_t have = 0;
  while (have < kSaltBytes) {
    ssize_t n = ::read(fd.get(), bytes.data() + have, kSaltBytes - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0)
      return std::unexpected(os_error(std::errc::io_error, "failed to fill whole buffer"));
    have += static_cast<size_t>(n);
  }
  return hex_lower(bytes);
}

}  // namespace

std::expected<EnvSecretStore, OsError> EnvSecretStore::load(std::filesystem::path path) {
  auto text = read_file(path);
  if (!text) {
    // Only a missing file becomes an empty store; any other read error is returned.
    if (text.error().code == std::errc::no_such_file_or_directory)
      return EnvSecretStore(std::move(path), {});
    return std::unexpected(text.error());
  }
  if (!is_valid_utf8(*text)) {
    return std::unexpected(
        os_error(std::errc::invalid_argument, "stream did not contain valid UTF-8"));
  }
  // The mode is tightened before parsing, so even a whitespace-only or malformed file ends up
  // 0600.
  if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(os_error(errno));
  // A blank or whitespace-only file is an empty store rather than malformed JSON.
  if (only_whitespace(*text)) return EnvSecretStore(std::move(path), {});
  auto secrets = decode_secrets(*text);
  if (!secrets) {
    return std::unexpected(
        os_error(std::errc::invalid_argument,
                 fmt::format("malformed JSON in secrets store '{}'", path.string())));
  }
  return EnvSecretStore(std::move(path), std::move(*secrets));
}

std::optional<std::string> EnvSecretStore::get(std::string_view name) const {
  // The salt member is never handed out as a value.
  if (name == kSaltMember) return std::nullopt;
  auto it = secrets_.find(std::string(name));
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

bool EnvSecretStore::has_non_empty(std::string_view name) const {
  auto value = get(name);
  return value && !value->empty();
}

std::expected<void, OsError> EnvSecretStore::set(std::string name, std::string value) {
  std::optional<std::string> previous;
  // The previous value is kept so a failed save can restore the map to match the file.
  if (auto it = secrets_.find(name); it != secrets_.end()) previous = it->second;
  secrets_.insert_or_assign(name, std::move(value));
  if (auto saved = save(); !saved) {
    if (previous) {
      secrets_[name] = std::move(*previous);
    } else {
      secrets_.erase(name);
    }
    return saved;
  }
  return {};
}

std::expected<bool, OsError> EnvSecretStore::remove(std::string_view name) {
  // The salt member and absent names return false without rewriting the file.
  if (name == kSaltMember) return false;
  auto it = secrets_.find(std::string(name));
  if (it == secrets_.end()) return false;
  // extract keeps the node, so a failed save reinserts the entry unchanged.
  auto entry = secrets_.extract(it);
  if (auto saved = save(); !saved) {
    secrets_.insert(std::move(entry));
    return std::unexpected(saved.error());
  }
  return true;
}

std::expected<void, OsError> EnvSecretStore::save() const {
  return replace_file_atomically(path_, env_store::encode_secrets(secrets_));
}

std::expected<std::string, OsError> EnvSecretStore::keyed_digest(std::string_view name,
                                                                 std::string_view value) {
  std::string key(kSaltMember);
  auto it = secrets_.find(key);
  // A missing salt, or one shorter than 32 bytes, is replaced. The new salt is saved before use so
  // digests stay the same across restarts, and a failed save restores the old salt and returns the
  // error.
  if (it == secrets_.end() || it->second.size() < kSaltBytes) {
    auto salt = random_salt();
    if (!salt) return std::unexpected(salt.error());
    std::optional<std::string> previous;
    if (it != secrets_.end()) previous = it->second;
    secrets_[key] = *salt;
    if (auto saved = save(); !saved) {
      if (previous) {
        secrets_[key] = *previous;
      } else {
        secrets_.erase(key);
      }
      return std::unexpected(saved.error());
    }
    // Looked up again because the earlier iterator may have been end().
    it = secrets_.find(key);
  }
  // The digest input is salt, ":", name, ":", value; name "A" with value "b" hashes "<salt>:A:b".
  std::string input = it->second;
  input.push_back(':');
  input.append(name);
  input.push_back(':');
  input.append(value);
  return sha256_hex(input);
}

namespace env_store {

std::optional<std::string> resolve_value(bool keyring_file, std::string_view name,
                                         const EnvSecretStore& store) {
  // A keyring value counts only when stored non-empty. An environment value must also be non-empty
  // and valid UTF-8, otherwise none is given.
  if (keyring_file) {
    auto value = store.get(name);
    if (value && !value->empty()) return value;
    return std::nullopt;
  }
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || value[0] == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> detect_curated_host_env_names() {
  std::vector<std::string> names;
  for (auto name : kCuratedNames) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value != nullptr && value[0] != '\0') names.emplace_back(name);
  }
  return names;
}

std::set<std::string> read_secret_presence_readonly(
    const std::optional<std::filesystem::path>& path) {
  std::set<std::string> names;
  // With no path, or any read, UTF-8 or JSON problem, the result is an empty set rather than an
  // error.
  if (!path) return names;
  auto text = read_file(*path);
  if (!text || !is_valid_utf8(*text)) return names;
  auto secrets = decode_secrets(*text);
  if (!secrets) return names;
  for (const auto& [name, value] : *secrets) {
    // The salt member and empty values are left out, so only usable values count as present.
    if (name != kSaltMember && !value.empty()) names.insert(name);
  }
  return names;
}

std::string encode_secrets(const std::map<std::string, std::string>& secrets) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  // std::map iterates in ascending key order, which gives the member order of the output.
  for (const auto& [name, value] : secrets) {
    writer.key(name);
    writer.string(value);
  }
  writer.end_object();
  return out;
}

}  // namespace env_store
}  // namespace wexl
