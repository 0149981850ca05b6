#pragma once
// Discovery of accounts (this machine, AWS profiles, agent programs on the search path) and the
// program lookup and profile directories that launches and logins share.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/error.h"
#include "proto/model.h"

namespace wexl::accounts {

// The discovered accounts, in order: the local one, one per AWS profile, then plim, claude,
// codex and agy when found on the search path.
std::vector<AccountSummary> discover_accounts();

// The profiles of ~/.aws/config (AWS_CONFIG_FILE is not consulted).
std::vector<std::string> discover_aws_profiles();
// Profile names of one AWS configuration text, in order of first appearance.
std::vector<std::string> parse_aws_config_profiles(std::string_view text);

// The first regular file with an execute bit named `program` on the augmented search path.
std::optional<std::filesystem::path> find_binary_on_path(std::string_view program);

// ("PATH", augmented search path), or nothing when that path is not valid UTF-8.
std::vector<std::pair<std::string, std::string>> augmented_path_env();

// Creates profiles_dir/relative (mode 0700 on it, its parent and profiles_dir).
std::expected<std::filesystem::path, StructuredError> ensure_local_profile_dir(
    const std::filesystem::path& profiles_dir, std::string_view relative);

// 1 to 64 characters of letters, digits, ".", "_" and "-", not beginning with "-".
bool is_valid_aws_profile(std::string_view profile);

}  // namespace wexl::accounts
