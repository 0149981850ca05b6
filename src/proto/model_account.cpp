/*
 * Derives facts about an account from its summary: whether it may be removed, which command logs
 * it in, and a profile directory for model accounts. It also defines the summary's JSON codec.
 */
#include "proto/model_account.h"

#include <fmt/format.h>

#include "proto/model_preset.h"
#include "proto/text.h"

namespace wexl {

bool is_removable(const AccountSummary& account) {
  // This alias is the one built-in account that does not follow the `:default` pattern.
  if (account.alias == "local:this-mac") return false;
  return !account.alias.ends_with(":default");
}

std::optional<std::string> default_login_command(const AccountSummary& account) {
  switch (account.provider) {
    case AccountProvider::local:
    case AccountProvider::ssh:
      return std::nullopt;
    // The alias must start with `aws:` and the rest is the profile: "aws:dev" gives "aws sso login
    // --profile dev". A profile that fails `is_safe_aws_profile` gives no command, since it would
    // be placed into the command text.
    case AccountProvider::aws: {
      std::string_view alias = account.alias;
      if (!alias.starts_with("aws:")) return std::nullopt;
      std::string_view profile = alias.substr(4);
      if (!is_safe_aws_profile(profile)) return std::nullopt;
      return fmt::format("aws sso login --profile {}", profile);
    }
    case AccountProvider::plim:
      return "plim login";
    case AccountProvider::claude:
      return "claude auth login";
    case AccountProvider::codex:
      return "codex login";
    case AccountProvider::antigravity:
      return "agy";
  }
  // Every provider returns above, so this is reached only for a value outside the enumeration.
  return std::nullopt;
}

std::optional<std::string> effective_login_command(const AccountSummary& account) {
  if (account.login_cmd) {
    // A login command that is empty or only whitespace counts as absent and falls back to the
    // provider's default.
    std::string_view trimmed = text::trim(*account.login_cmd);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return default_login_command(account);
}

std::optional<ProfileBinding> portable_profile_binding(const AccountSummary& account) {
  // Only model accounts with neither `auth_env` nor `detail` set get a binding.
  if (account.kind != AccountKind::model || account.auth_env || account.detail) return std::nullopt;
  size_t colon = account.alias.find(':');
  if (colon == std::string::npos) return std::nullopt;
  // The profile is whatever follows the first colon, trimmed: "claude: work " gives "work". The
  // slug is then capped at 48 bytes.
  std::string_view profile = text::trim(std::string_view(account.alias).substr(colon + 1));
  if (profile.empty() || profile == "default") return std::nullopt;
  std::string slug = ids::sanitize_slug(profile, 48);
  std::string_view variable;
  switch (account.provider) {
    case AccountProvider::claude:
      variable = "CLAUDE_CONFIG_DIR";
      break;
    case AccountProvider::codex:
      variable = "CODEX_HOME";
      break;
    case AccountProvider::antigravity:
      variable = "XDG_CONFIG_HOME";
      break;
    // Local, ssh, aws and plim accounts have no profile variable.
    default:
      return std::nullopt;
  }
  return ProfileBinding{variable, fmt::format("{}/{}", json::enum_name(account.provider), slug)};
}

}  // namespace wexl

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(AccountSummary, RecordCodec)

}  // namespace wexl::json
