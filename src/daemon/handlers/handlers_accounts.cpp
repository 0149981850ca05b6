// Account mutations: add, configure, remove. Listing is served from the snapshot.

#include <fmt/format.h>

#include "daemon/handlers/account_select.h"
#include "daemon/handlers/handler_util.h"
#include "daemon/handlers/handlers.h"
#include "daemon/state/state.h"
#include "proto/text.h"

namespace wexl {
namespace {

using Body = std::expected<MutationResult, StructuredError>;

// Upper bound on alias length. The alias alphabet is ASCII only, so bytes and characters agree,
// matching the 1..=96 in AccountAdd's refusal.
constexpr size_t kMaxAliasLength = 96;

// Accepts ASCII letters and digits plus ':', '.', '_' and '-'. The ':' is what lets the
// 'aws:<profile>' form pass.
bool is_alias_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.' || c == '_' || c == '-';
}

bool is_valid_account_alias(std::string_view alias) {
  // Rejects empty aliases, overlong ones (97 characters fail) and a leading '-'. '-' is still
  // allowed elsewhere, so 'a-b' passes while '-ab' does not.
  if (alias.empty() || alias.size() > kMaxAliasLength || alias.front() == '-') return false;
  for (char c : alias) {
    if (!is_alias_char(c)) return false;
  }
  return true;
}

// Blank counts as absent; anything else must be a shareable variable name.
std::expected<std::optional<std::string>, StructuredError> checked_auth_env(
    const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  std::string_view trimmed = text::trim(*given);
  if (trimmed.empty()) return std::nullopt;
  auto name = validate_env_var_name(trimmed);
  if (!name) return std::unexpected(name.error());
  return *name;
}

}  // namespace

Outcome operate(OperationContext& ctx, const request::AccountAdd& request) {
  // The alias is trimmed before validation and is stored trimmed, so ' dev ' is stored as 'dev'.
  std::string alias(text::trim(request.alias));
  if (!is_valid_account_alias(alias)) {
    return std::unexpected(invalid_argument(
        "account alias must be 1..=96 chars of [A-Za-z0-9:._-] and not start with '-'"));
  }
  // AWS accounts need the 'aws:' prefix, and substr(4) drops exactly those four characters. For
  // example, 'aws:dev' checks profile 'dev' against is_safe_aws_profile.
  if (request.provider == AccountProvider::aws) {
    if (!alias.starts_with("aws:") || !is_safe_aws_profile(alias.substr(4))) {
      return std::unexpected(invalid_argument(
          fmt::format("AWS account alias '{}' must use format 'aws:<profile>' with [A-Za-z0-9._-]",
                      text::excerpt(alias))));
    }
  }
  auto auth_env = checked_auth_env(request.auth_env);
  if (!auth_env) return std::unexpected(auth_env.error());
  // Keeps only a non-blank, trimmed command, so a blank or absent login_cmd both store none.
  std::optional<std::string> login_cmd;
  if (request.login_cmd) {
    std::string_view trimmed = text::trim(*request.login_cmd);
    if (!trimmed.empty()) login_cmd = std::string(trimmed);
  }
  // The hash covers the normalised values rather than the raw request. Requests that differ only
  // in surrounding whitespace therefore hash the same.
  std::string hash = request_hash_array(request.kind, request.provider, alias, request.detail,
                                        login_cmd, *auth_env);
  return run_mutation(
      *ctx.state, "account_add", hash, ctx.idempotency_key, [&](DaemonDb& db) -> Body {
        // Every new account gets a freshly generated id, BYOK auth mode and an unknown login
        // state. The answer and the event use what upsert_account returned.
        AccountSummary account{
            .id = AccountId::generate(),
            .kind = request.kind,
            .provider = request.provider,
            .alias = alias,
            .auth_mode = AuthMode::byok,
            .login_state = LoginState::unknown,
            .detail = request.detail,
            .login_cmd = login_cmd,
            .auth_env = *auth_env,
        };
        auto stored = db.upsert_account(account);
        if (!stored) return std::unexpected(stored.error().to_structured());
        return MutationResult{
            stored->id.str(), response_data::Account{*stored}, {DaemonEvent(*stored)}};
      });
}

Outcome operate(OperationContext& ctx, const request::AccountConfigure& request) {
  // A blank auth_env clears the stored name; an absent one keeps it.
  std::optional<std::string> auth_env;
  if (request.auth_env) {
    std::string_view trimmed = text::trim(*request.auth_env);
    if (trimmed.empty()) {
      auth_env = std::string();
    } else {
      auto name = validate_env_var_name(trimmed);
      if (!name) return std::unexpected(name.error());
      auth_env = *name;
    }
  }
  // The hash uses the normalised auth_env: blank and whitespace-only input both hash as an empty
  // string, and absent hashes as none.
  std::string hash =
      request_hash_array(request.selector, request.login_cmd, auth_env, request.login_state);
  return run_mutation(
      *ctx.state, "account_config", hash, ctx.idempotency_key, [&](DaemonDb& db) -> Body {
        // The selector is resolved by find_account against a snapshot loaded inside the
        // transaction, and any refusal from it is returned unchanged.
        auto snapshot = db.load_snapshot();
        if (!snapshot) return std::unexpected(snapshot.error().to_structured());
        auto account = state::find_account(snapshot->accounts, request.selector);
        if (!account) return std::unexpected(account.error());
        auto updated =
            db.configure_account(account->id, request.login_cmd, auth_env, request.login_state);
        if (!updated) return std::unexpected(updated.error().to_structured());
        // A successful call that yields no account is reported as not_found, naming the selector
        // as given.
        if (!*updated) {
          return std::unexpected(make_error(
              ErrorCode::not_found,
              fmt::format("account '{}' not found", text::excerpt(request.selector)), false));
        }
        return MutationResult{
            (*updated)->id.str(), response_data::Account{**updated}, {DaemonEvent(**updated)}};
      });
}

Outcome operate(OperationContext& ctx, const request::AccountRemove& request) {
  // Only the selector is hashed, so reusing a key with a different selector gives a different
  // hash.
  std::string hash = request_hash_hex(request.selector);
  return run_mutation(
      *ctx.state, "account_rm", hash, ctx.idempotency_key, [&](DaemonDb& db) -> Body {
        auto snapshot = db.load_snapshot();
        if (!snapshot) return std::unexpected(snapshot.error().to_structured());
        auto account = state::find_account(snapshot->accounts, request.selector);
        if (!account) return std::unexpected(account.error());
        // Built-in accounts fail is_removable, and the refusal names them by alias.
        if (!is_removable(*account)) {
          return std::unexpected(invalid_argument(fmt::format(
              "built-in account '{}' cannot be removed", text::excerpt(account->alias))));
        }
        if (auto deleted = db.delete_account(account->id); !deleted) {
          return std::unexpected(deleted.error().to_structured());
        }
        // The answer and the removal event take the id and alias from the account found before
        // deletion.
        return MutationResult{
            account->id.str(),
            response_data::Deleted{account->id.str()},
            {DaemonEvent(daemon_event::AccountRemoved{account->id, account->alias})}};
      });
}

}  // namespace wexl
