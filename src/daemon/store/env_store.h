#pragma once
// The secrets file of shared values (secrets.json, mode 0600): the only place a shared
// variable's value is kept. EnvSecretStore is the daemon's in-memory copy, rewritten to the
// file whole after every change; the free functions serve launches and readers without it.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/sys/os_error.h"

namespace wexl {

// The reserved member that holds the keyed digest's salt.
inline constexpr std::string_view kSaltMember = "__wexl_salt";
// The logging facility's filter variable, one of the curated names.
inline constexpr std::string_view kLogFilterVariable = "WEXL_LOG";

class EnvSecretStore {
 public:
  // A missing file gives an empty store; nothing is created.
  static std::expected<EnvSecretStore, OsError> load(std::filesystem::path path);

  std::optional<std::string> get(std::string_view name) const;
  bool has_non_empty(std::string_view name) const;
  // Both leave the map as it was when the file cannot be written.
  std::expected<void, OsError> set(std::string name, std::string value);
  std::expected<bool, OsError> remove(std::string_view name);
  // Replaces the file atomically with the whole map.
  std::expected<void, OsError> save() const;
  // SHA-256 of salt:name:value, so a request hash can stand for a value without holding it.
  std::expected<std::string, OsError> keyed_digest(std::string_view name, std::string_view value);

  const std::filesystem::path& path() const { return path_; }

 private:
  EnvSecretStore(std::filesystem::path path, std::map<std::string, std::string> secrets)
      : path_(std::move(path)), secrets_(std::move(secrets)) {}

  std::filesystem::path path_;
  std::map<std::string, std::string> secrets_;
};

namespace env_store {

// The value to give a child: the stored one (keyring_file) or the daemon's own (host_env),
// only when it is at least one byte long.
std::optional<std::string> resolve_value(bool keyring_file, std::string_view name,
                                         const EnvSecretStore& store);
// The well-known variable names set non-empty in this process's environment, in table order.
std::vector<std::string> detect_curated_host_env_names();
// The names the file holds with a non-empty value; empty on any problem. Writes nothing.
std::set<std::string> read_secret_presence_readonly(
    const std::optional<std::filesystem::path>& path);
// The compact JSON text of a secrets map, members in ascending byte order of their names.
std::string encode_secrets(const std::map<std::string, std::string>& secrets);

}  // namespace env_store
}  // namespace wexl
