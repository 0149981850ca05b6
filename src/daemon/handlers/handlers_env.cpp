// Shared environment variables: share the daemon's own value, store a value in the secrets
// file, change scope or enabled, remove. A stored value lives only in the secrets file: the
// request hash of env_set covers a salted digest instead, and no answer or event carries it.

#include <fmt/format.h>

#include "daemon/handlers/handler_util.h"
#include "daemon/handlers/handlers.h"
#include "daemon/state/state.h"
#include "proto/text.h"

namespace wexl {
namespace {

using Body = std::expected<MutationResult, StructuredError>;

StructuredError not_found(std::string_view name) {
  return make_error(ErrorCode::not_found,
                    fmt::format("shared env '{}' not found", text::excerpt(name)), false);
}

StructuredError io_error(const OsError& error) {
  return make_error(ErrorCode::io, error.message, true);
}

// A change of the secrets file made inside a transaction, kept so that a transaction that fails
// afterwards can put the previous value back.
struct SecretChange {
  bool changed = false;
  std::optional<std::string> previous;
};

// Stores `value` under `name`, or removes the entry when `value` is none (only when one is
// there). Returns whether the file changed.
std::expected<bool, StructuredError> change_secret(DaemonState& state, const std::string& name,
                                                   const std::optional<std::string>& value,
                                                   SecretChange& change) {
  auto secrets = state.lock_secrets();
  std::optional<std::string> previous = secrets->get(name);
  if (value) {
    if (auto stored = secrets->set(name, *value); !stored) {
      return std::unexpected(io_error(stored.error()));
    }
  } else {
    if (!previous) return false;
    auto removed = secrets->remove(name);
    if (!removed) return std::unexpected(io_error(removed.error()));
    if (!*removed) return false;
  }
  change.changed = true;
  change.previous = std::move(previous);
  return true;
}

// Undoes a change after its transaction failed; errors here are dropped.
void restore_secret(DaemonState& state, const std::string& name, const SecretChange& change) {
  if (!change.changed) return;
  auto secrets = state.lock_secrets();
  if (change.previous) {
    (void)secrets->set(name, *change.previous);
  } else {
    (void)secrets->remove(name);
  }
}

// Runs a mutation that may change the secrets file; a rollback puts the file back before the
// database lock is released, so no other request sees or overwrites the value in between.
Outcome run_secret_mutation(DaemonState& state, std::string_view scope, std::string_view hash,
                            const std::optional<IdempotencyKey>& key, const std::string& name,
                            SecretChange& change, const MutationBody& body) {
  return run_mutation(state, scope, hash, key, body, PublishEvents::under_lock,
                      [&] { restore_secret(state, name, change); });
}

// Writes the row and reads it back as the answer and event.
Body upsert_and_answer(DaemonDb& db, const std::string& name, EnvSource source, EnvScope scope,
                       bool enabled, bool value_present) {
  if (auto wrote = db.upsert_shared_env_var(name, source, scope, enabled); !wrote) {
    return std::unexpected(wrote.error().to_structured());
  }
  auto var = db.get_shared_env_var(name, value_present);
  if (!var) return std::unexpected(var.error().to_structured());
  if (!*var) return std::unexpected(not_found(name));
  (*var)->value_present = value_present;
  return MutationResult{name, response_data::EnvVar{**var}, {DaemonEvent(**var)}};
}

}  // namespace

Outcome operate(OperationContext& ctx, const request::EnvShare& request) {
  auto name = validate_env_var_name(request.name);
  if (!name) return std::unexpected(name.error());
  std::string hash = request_hash_array(*name, request.scope, request.enabled);
  DaemonState& state = *ctx.state;
  SecretChange change;
  return run_secret_mutation(
      state, "env_share", hash, ctx.idempotency_key, *name, change, [&](DaemonDb& db) -> Body {
        if (auto changed = change_secret(state, *name, std::nullopt, change); !changed) {
          return std::unexpected(changed.error());
        }
        return upsert_and_answer(db, *name, EnvSource::host_env, request.scope, request.enabled,
                                 false);
      });
}

Outcome operate(OperationContext& ctx, const request::EnvSet& request) {
  auto name = validate_env_var_name(request.name);
  if (!name) return std::unexpected(name.error());
  if (request.value.empty()) {
    return std::unexpected(
        invalid_argument(fmt::format("value for '{}' must not be empty", text::excerpt(*name))));
  }
  DaemonState& state = *ctx.state;
  std::string digest;
  {
    auto secrets = state.lock_secrets();
    auto keyed = secrets->keyed_digest(*name, request.value);
    if (!keyed) return std::unexpected(io_error(keyed.error()));
    digest = *std::move(keyed);
  }
  std::string hash = request_hash_array(*name, request.scope, request.enabled, digest);
  SecretChange change;
  return run_secret_mutation(
      state, "env_set", hash, ctx.idempotency_key, *name, change, [&](DaemonDb& db) -> Body {
        if (auto changed = change_secret(state, *name, request.value, change); !changed) {
          return std::unexpected(changed.error());
        }
        return upsert_and_answer(db, *name, EnvSource::keyring_file, request.scope, request.enabled,
                                 true);
      });
}

Outcome operate(OperationContext& ctx, const request::EnvUpdate& request) {
  auto name = validate_env_var_name(request.name);
  if (!name) return std::unexpected(name.error());
  std::string hash = request_hash_array(*name, request.scope, request.enabled);
  DaemonState& state = *ctx.state;
  return run_mutation(state, "env_update", hash, ctx.idempotency_key, [&](DaemonDb& db) -> Body {
    auto updated = db.update_shared_env_var(*name, request.scope, request.enabled);
    if (!updated) return std::unexpected(updated.error().to_structured());
    if (!*updated) return std::unexpected(not_found(*name));
    bool present = state.lock_secrets()->has_non_empty(*name);
    auto var = db.get_shared_env_var(*name, present);
    if (!var) return std::unexpected(var.error().to_structured());
    if (!*var) return std::unexpected(not_found(*name));
    (*var)->value_present = present;
    return MutationResult{*name, response_data::EnvVar{**var}, {DaemonEvent(**var)}};
  });
}

Outcome operate(OperationContext& ctx, const request::EnvRemove& request) {
  auto name = validate_env_var_name(request.name);
  if (!name) return std::unexpected(name.error());
  std::string hash = request_hash_hex(*name);
  DaemonState& state = *ctx.state;
  SecretChange change;
  return run_secret_mutation(
      state, "env_rm", hash, ctx.idempotency_key, *name, change, [&](DaemonDb& db) -> Body {
        auto row_gone = db.delete_shared_env_var(*name);
        if (!row_gone) return std::unexpected(row_gone.error().to_structured());
        auto value_gone = change_secret(state, *name, std::nullopt, change);
        if (!value_gone) return std::unexpected(value_gone.error());
        if (!*row_gone && !*value_gone) return std::unexpected(not_found(*name));
        return MutationResult{*name,
                              response_data::Deleted{*name},
                              {DaemonEvent(daemon_event::EnvVarRemoved{*name})}};
      });
}

}  // namespace wexl
