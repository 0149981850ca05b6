// Host add: a target made or defined anew from an alias, a connector preset or an explicit pair
// of connector commands.

#include <fmt/format.h>

#include "daemon/handlers/handler_util.h"
#include "daemon/handlers/handlers.h"
#include "daemon/handlers/targets.h"
#include "daemon/state/state.h"
#include "daemon/store/discovery.h"
#include "proto/text.h"
#include "ssh/classify.h"

namespace wexl {
namespace {

using ssh::transport::validate_ssh_alias;
using ssh::transport::validate_target_alias;

// Trims an optional field and treats a whitespace-only value as absent.
std::optional<std::string> trimmed_present(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The built target together with its connector alias, which check_against_store compares with the
// aliases of stored targets.
struct NewTarget {
  TargetSummary target;
  std::string alias;  // the connector's alias
};

// Turns an alias validator's SshError into the structured error form that handlers return.
std::expected<void, StructuredError> check_alias(std::expected<void, SshError> checked) {
  if (!checked) return std::unexpected(checked.error().to_structured());
  return {};
}

// Normalises the request and chooses its connector; takes no lock.
std::expected<NewTarget, StructuredError> build_target(const request::HostAdd& request) {
  std::string alias(text::trim(request.alias));
  auto display_name = trimmed_present(request.display_name);
  auto target_arg = trimmed_present(request.target_arg);
  auto exec_cmd = trimmed_present(request.exec_cmd);
  auto attach_cmd = trimmed_present(request.attach_cmd);
  auto provision_cmd = trimmed_present(request.provision_cmd);
  auto teardown_cmd = trimmed_present(request.teardown_cmd);
  // The local host's words are refused both as the trimmed alias and as the trimmed display name.
  if (state::is_local_host_word(alias) ||
      (display_name && state::is_local_host_word(*display_name))) {
    return std::unexpected(
        invalid_argument("alias and display_name cannot collide with local host 'This Mac'"));
  }
  if (auto bad = check_host_text(request)) return std::unexpected(*bad);

  TargetKind kind;
  std::string default_name;
  // Three cases follow. Any exec or attach command, or the custom preset, makes a command target,
  // which then needs both commands. No preset at all makes an SSH target from the alias. Otherwise
  // the preset is expanded.
  if (exec_cmd || attach_cmd || request.preset == TargetPreset::custom) {
    if (auto ok = check_alias(validate_target_alias(alias)); !ok)
      return std::unexpected(ok.error());
    if (!exec_cmd || !attach_cmd) {
      return std::unexpected(
          invalid_argument("custom command target requires both --exec-cmd and --attach-cmd"));
    }
    kind = target_kind::Command{alias, *exec_cmd, *attach_cmd, provision_cmd, teardown_cmd};
    default_name = alias;
  } else if (!request.preset) {
    if (auto ok = check_alias(validate_ssh_alias(alias)); !ok) return std::unexpected(ok.error());
    kind = target_kind::Ssh{alias, std::nullopt};
    default_name = alias;
  } else {
    // When target_arg is given, it is the name passed to expand_preset and the alias is offered as
    // the wanted alias. Without target_arg, the alias itself is the name and no alias is offered.
    std::string name = target_arg.value_or(alias);
    std::optional<std::string_view> given_alias;
    if (target_arg) given_alias = alias;
    auto expanded = expand_preset(*request.preset, name, given_alias);
    if (!expanded) return std::unexpected(expanded.error());
    kind = std::move(expanded->kind);
    // The connector a preset produces is validated like a hand-given one. For command targets,
    // explicit provision and teardown commands replace the preset's own.
    if (auto* ssh = std::get_if<target_kind::Ssh>(&kind)) {
      if (auto ok = check_alias(validate_ssh_alias(ssh->ssh_alias)); !ok) {
        return std::unexpected(ok.error());
      }
    } else if (auto* command = std::get_if<target_kind::Command>(&kind)) {
      if (auto ok = check_alias(validate_target_alias(command->alias)); !ok) {
        return std::unexpected(ok.error());
      }
      if (provision_cmd) command->provision_cmd = provision_cmd;
      if (teardown_cmd) command->teardown_cmd = teardown_cmd;
    }
    // The display name defaults to the given alias, or to the preset's alias when the given one is
    // empty.
    default_name = alias.empty() ? expanded->alias : alias;
  }

  // SSH and command targets take an id derived from the connector alias with a per-kind prefix, so
  // the same alias always maps to the same id. Any other kind keeps the local host id.
  std::string connector_alias = state::target_alias(kind);
  HostId id = local_host_id();
  if (std::holds_alternative<target_kind::Ssh>(kind)) {
    id = discovery::host_id_from_alias(discovery::kSshHostPrefix, connector_alias);
  } else if (std::holds_alternative<target_kind::Command>(kind)) {
    id = discovery::host_id_from_alias(discovery::kCommandHostPrefix, connector_alias);
  }
  // New targets start with Unknown availability. When no compute account alias is given,
  // default_compute_alias supplies one from the preset.
  TargetSummary target{
      .id = std::move(id),
      .display_name = display_name.value_or(default_name),
      .target = std::move(kind),
      .compute_account_alias = state::default_compute_alias(
          trimmed_present(request.compute_account_alias), request.preset),
      .availability = host_availability::Unknown{},
      .default_cwd = trimmed_present(request.default_cwd),
  };
  return NewTarget{std::move(target), std::move(connector_alias)};
}

// Refusals of a write that would clash with stored targets or live sessions.
std::expected<void, StructuredError> check_against_store(DaemonState& state,
                                                         const WorkspaceSnapshot& snapshot,
                                                         const NewTarget& built) {
  const TargetSummary& target = built.target;
  // A target that is still being torn down cannot be added again until the teardown ends.
  if (state.is_host_tearing_down(target.id)) {
    return std::unexpected(target_stopping(target.display_name));
  }
  // The id and the alias must agree. A stored target with the same id but another alias, or the
  // same alias but another id, is a collision. Both matching means the same target is being
  // written again.
  for (const auto& stored : snapshot.targets) {
    bool same_id = stored.id == target.id;
    bool same_alias = state::target_alias(stored.target) == built.alias;
    if (same_id != same_alias) {
      return std::unexpected(invalid_argument(fmt::format(
          "another target already collides with alias '{}'", text::excerpt(built.alias))));
    }
  }
  for (const auto& stored : snapshot.targets) {
    // Rewriting a target with an identical connector is always allowed. A changed connector is
    // refused while a launch on it is pending or any session still uses it.
    if (stored.id != target.id || stored.target == target.target) continue;
    if (state.has_pending_create_for(stored.id)) {
      return std::unexpected(launch_in_progress("host", stored.display_name));
    }
    if (sessions_on_target(snapshot.sessions, stored.id)) {
      return std::unexpected(make_error(
          ErrorCode::invalid_argument,
          fmt::format("cannot overwrite connector for '{}' while sessions reference it",
                      text::excerpt(stored.display_name)),
          false, std::string("Close active sessions first: wexl session close <ses_id>")));
    }
  }
  return {};
}

// The transactional half: hashed before the lock, written inside the mutation transaction.
std::expected<ResponseData, StructuredError> host_add_transaction(
    DaemonState& state, const std::optional<IdempotencyKey>& key, const NewTarget& built) {
  const TargetSummary& target = built.target;
  // The hash covers the built target, not the raw request, so requests that normalise to the same
  // target hash the same.
  std::string hash = request_hash_array(target.id, target.display_name, target.target,
                                        target.compute_account_alias, target.default_cwd);
  return run_mutation(state, "host_add", hash, key,
                      [&](DaemonDb& db) -> std::expected<MutationResult, StructuredError> {
                        auto snapshot = db.load_snapshot();
                        if (!snapshot) return std::unexpected(snapshot.error().to_structured());
                        // The store checks run inside the transaction, against a snapshot loaded
                        // there, so they judge the same state the write then applies to.
                        if (auto ok = check_against_store(state, *snapshot, built); !ok) {
                          return std::unexpected(ok.error());
                        }
                        if (auto wrote = db.upsert_target(target, true); !wrote) {
                          return std::unexpected(wrote.error().to_structured());
                        }
                        // The answer is the target as read back after the upsert. If the reread
                        // does not contain it, the built target is used instead.
                        auto reread = db.load_snapshot();
                        if (!reread) return std::unexpected(reread.error().to_structured());
                        TargetSummary stored = target;
                        for (const auto& t : reread->targets) {
                          if (t.id == target.id) stored = t;
                        }
                        return MutationResult{
                            target.id.str(), response_data::Target{stored}, {DaemonEvent(stored)}};
                      });
}

}  // namespace

Outcome operate(OperationContext& ctx, const request::HostAdd& request) {
  // All validation runs before the transaction, so a refusal here returns without touching the
  // database.
  auto built = build_target(request);
  if (!built) return std::unexpected(built.error());
  return host_add_transaction(*ctx.state, ctx.idempotency_key, *built);
}

}  // namespace wexl
