#pragma once
// Accounts: compute accounts say where and as whom a session runs, model accounts which agent
// subscription or key it uses.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "proto/ids.h"
#include "proto/json_enum.h"
#include "proto/text_bounds.h"

namespace wexl {

enum class AccountKind { compute, model };
enum class AccountProvider { local, ssh, aws, plim, claude, codex, antigravity };
enum class AuthMode { byok, managed };
enum class LoginState { logged_in, logged_out, expired, unknown };

struct AccountSummary {
  AccountId id;
  AccountKind kind = AccountKind::compute;
  AccountProvider provider = AccountProvider::local;
  std::string alias;
  AuthMode auth_mode = AuthMode::byok;
  LoginState login_state = LoginState::unknown;
  std::optional<std::string> detail;
  std::optional<std::string> login_cmd;
  std::optional<std::string> auth_env;
  bool operator==(const AccountSummary&) const = default;
};

// The built-in accounts ("local:this-mac" and every "…:default") cannot be removed.
bool is_removable(const AccountSummary& account);
std::optional<std::string> default_login_command(const AccountSummary& account);
// The custom login command when it is not blank, else the provider's default.
std::optional<std::string> effective_login_command(const AccountSummary& account);

struct ProfileBinding {
  std::string_view variable;  // CLAUDE_CONFIG_DIR, CODEX_HOME or XDG_CONFIG_HOME
  std::string relative_dir;   // "<provider>/<profile slug>"
  bool operator==(const ProfileBinding&) const = default;
};
// A profile directory that works on this machine and on remote targets alike, for a model
// account whose alias names a profile other than "default".
std::optional<ProfileBinding> portable_profile_binding(const AccountSummary& account);

}  // namespace wexl

namespace wexl::json {

template <>
struct EnumInfo<AccountKind> {
  static constexpr std::array<std::string_view, 2> names{"compute", "model"};
};
template <>
struct EnumInfo<AccountProvider> {
  static constexpr std::array<std::string_view, 7> names{"local",  "ssh",   "aws",        "plim",
                                                         "claude", "codex", "antigravity"};
};
template <>
struct EnumInfo<AuthMode> {
  static constexpr std::array<std::string_view, 2> names{"byok", "managed"};
};
template <>
struct EnumInfo<LoginState> {
  static constexpr std::array<std::string_view, 4> names{"logged_in", "logged_out", "expired",
                                                         "unknown"};
};

template <>
struct RecordInfo<AccountSummary> {
  using R = AccountSummary;
  static constexpr std::string_view expecting = "struct AccountSummary";
  static constexpr std::array fields{
      field<&R::id>("id"),
      field<&R::kind>("kind"),
      field<&R::provider>("provider"),
      field<&R::alias, CutTextCodec<kMaxNameBytes>>("alias"),
      field<&R::auth_mode>("auth_mode"),
      field<&R::login_state>("login_state"),
      field<&R::detail, CutOptionalTextCodec<kMaxPathBytes>>("detail", Presence::optional,
                                                             Omit::when_none),
      field<&R::login_cmd, CutOptionalTextCodec<kMaxCommandBytes>>("login_cmd", Presence::optional,
                                                                   Omit::when_none),
      field<&R::auth_env, CutOptionalTextCodec<kMaxNameBytes>>("auth_env", Presence::optional,
                                                               Omit::when_none),
  };
};
WEXL_JSON_EXTERN_CODEC(AccountSummary);

}  // namespace wexl::json
