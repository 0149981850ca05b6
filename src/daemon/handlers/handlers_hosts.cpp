// Host queries, configuration and removal.

#include <fmt/format.h>

#include "daemon/handlers/handler_util.h"
#include "daemon/handlers/handlers.h"
#include "daemon/handlers/targets.h"
#include "daemon/state/state.h"
#include "daemon/store/discovery.h"
#include "proto/text.h"

namespace wexl {
namespace {

using Body = std::expected<MutationResult, StructuredError>;

// A blank string counts as present, so a blank command member still makes edits_commands true and
// is refused on a non-command target.
bool present(const std::optional<std::string>& text) { return text.has_value(); }

// A present member, trimmed; blank gives an empty text.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string(text::trim(*text));
}

// Blank clears, anything else replaces; absent keeps.
void apply_clearable(std::optional<std::string>& stored, const std::optional<std::string>& given) {
  auto value = trimmed(given);
  if (!value) return;
  if (value->empty()) {
    stored.reset();
  } else {
    stored = std::move(*value);
  }
}

std::expected<void, StructuredError> edit_commands(DaemonState& state,
                                                   const WorkspaceSnapshot& snapshot,
                                                   const request::HostConfigure& request,
                                                   TargetSummary& target) {
  // std::get is only valid because configure_target calls this solely when the target holds a
  // Command.
  auto& command = std::get<target_kind::Command>(target.target);
  bool connector_changes = false;
  // Working copies let each new value be compared with the stored one before anything is assigned.
  std::string exec_cmd = command.exec_cmd;
  std::string attach_cmd = command.attach_cmd;
  if (auto exec = trimmed(request.exec_cmd)) {
    // Unlike provision_cmd and teardown_cmd, exec_cmd and attach_cmd cannot be cleared by sending
    // a blank.
    if (exec->empty()) return std::unexpected(invalid_argument("exec_cmd cannot be empty"));
    // Only an actual change counts; resending identical text skips the pending-create and session
    // refusals.
    connector_changes = connector_changes || *exec != command.exec_cmd;
    exec_cmd = std::move(*exec);
  }
  if (auto attach = trimmed(request.attach_cmd)) {
    if (attach->empty()) return std::unexpected(invalid_argument("attach_cmd cannot be empty"));
    connector_changes = connector_changes || *attach != command.attach_cmd;
    attach_cmd = std::move(*attach);
  }
  if (connector_changes) {
    // Any session that references the target blocks the change, not only live ones.
    if (state.has_pending_create_for(target.id)) {
      return std::unexpected(launch_in_progress("host", target.display_name));
    }
    if (sessions_on_target(snapshot.sessions, target.id)) {
      return std::unexpected(make_error(
          ErrorCode::invalid_argument,
          fmt::format("cannot change exec_cmd or attach_cmd on '{}' while sessions reference it",
                      text::excerpt(target.display_name)),
          false, std::string("Close sessions first: wexl session close <ses_id>")));
    }
  }
  command.exec_cmd = std::move(exec_cmd);
  command.attach_cmd = std::move(attach_cmd);
  // Hook edits are applied without the session and pending-create checks that guard exec_cmd and
  // attach_cmd.
  apply_clearable(command.provision_cmd, request.provision_cmd);
  apply_clearable(command.teardown_cmd, request.teardown_cmd);
  return {};
}

// The checks and edits of host_configure on a copy of the stored target.
std::expected<TargetSummary, StructuredError> configure_target(
    DaemonState& state, const WorkspaceSnapshot& snapshot, const request::HostConfigure& request) {
  // Works on a copy of the stored target; nothing is written until the caller passes the result to
  // update_target_config.
  auto found = state::find_target(snapshot.targets, request.selector);
  if (!found) return std::unexpected(found.error());
  TargetSummary target = *std::move(found);
  if (state.is_host_tearing_down(target.id)) {
    return std::unexpected(target_stopping(target.display_name));
  }
  if (auto bad = check_host_text(request)) return std::unexpected(*bad);
  bool is_command = std::holds_alternative<target_kind::Command>(target.target);
  bool edits_commands = present(request.exec_cmd) || present(request.attach_cmd) ||
                        present(request.provision_cmd) || present(request.teardown_cmd);
  if (edits_commands && !is_command) {
    return std::unexpected(invalid_argument(
        fmt::format("target '{}' is not a CLI/container command target; command templates "
                    "cannot be edited",
                    text::excerpt(target.display_name))));
  }
  // Any display_name or compute_account_alias member, even a blank one, is refused on the local
  // host.
  if (target.id == local_host_id() &&
      (present(request.display_name) || present(request.compute_account_alias))) {
    return std::unexpected(
        invalid_argument("only default_cwd may be configured on local host hst_local"));
  }
  // An absent or blank display_name keeps the current name, so a name can be replaced but never
  // cleared.
  if (auto name = trimmed(request.display_name); name && !name->empty()) {
    if (state::is_local_host_word(*name)) {
      return std::unexpected(
          invalid_argument("display_name cannot collide with local host 'This Mac'"));
    }
    target.display_name = std::move(*name);
  }
  // Both can be cleared with a blank, unlike display_name.
  apply_clearable(target.compute_account_alias, request.compute_account_alias);
  apply_clearable(target.default_cwd, request.default_cwd);
  if (is_command) {
    if (auto ok = edit_commands(state, snapshot, request, target); !ok) {
      return std::unexpected(ok.error());
    }
  }
  return target;
}

}  // namespace

Outcome operate(OperationContext& ctx, const request::HostList&) {
  auto db = ctx.state->lock_db();
  // Hosts added to the SSH configuration since start-up show up; a failed reseed only means the
  // list is as it was.
  (void)discovery::seed_ssh_targets(*db);
  auto snapshot = db->load_snapshot();
  if (!snapshot) return std::unexpected(snapshot.error().to_structured());
  return response_data::Targets{std::move(snapshot->targets)};
}

Outcome operate(OperationContext& ctx, const request::HostShow& request) {
  auto db = ctx.state->lock_db();
  auto snapshot = db->load_snapshot();
  if (!snapshot) return std::unexpected(snapshot.error().to_structured());
  auto target = state::find_target(snapshot->targets, request.selector);
  if (!target) return std::unexpected(target.error());
  return response_data::Target{*std::move(target)};
}

Outcome operate(OperationContext& ctx, const request::HostConfigure& request) {
  // The hash covers the selector and every optional member, so reusing a key with different edits
  // gives a different hash.
  std::string hash =
      request_hash_array(request.selector, request.display_name, request.exec_cmd,
                         request.attach_cmd, request.provision_cmd, request.teardown_cmd,
                         request.compute_account_alias, request.default_cwd);
  DaemonState& state = *ctx.state;
  return run_mutation(state, "host_config", hash, ctx.idempotency_key, [&](DaemonDb& db) -> Body {
    auto snapshot = db.load_snapshot();
    if (!snapshot) return std::unexpected(snapshot.error().to_structured());
    auto target = configure_target(state, *snapshot, request);
    if (!target) return std::unexpected(target.error());
    if (auto wrote = db.update_target_config(*target); !wrote) {
      return std::unexpected(wrote.error().to_structured());
    }
    // The event carries the edited target as written.
    return MutationResult{target->id.str(), response_data::Target{*target}, {DaemonEvent(*target)}};
  });
}

Outcome operate(OperationContext& ctx, const request::HostRemove& request) {
  std::string hash = request_hash_hex(request.selector);
  DaemonState& state = *ctx.state;
  return run_mutation(state, "host_rm", hash, ctx.idempotency_key, [&](DaemonDb& db) -> Body {
    auto snapshot = db.load_snapshot();
    if (!snapshot) return std::unexpected(snapshot.error().to_structured());
    auto target = state::find_target(snapshot->targets, request.selector);
    if (!target) return std::unexpected(target.error());
    if (target->id == local_host_id()) {
      return std::unexpected(invalid_argument("cannot remove local host hst_local"));
    }
    if (state.is_host_tearing_down(target->id)) {
      return std::unexpected(target_stopping(target->display_name));
    }
    // Counts every session on the target regardless of lifecycle, which is stricter than the
    // active_sessions rule teardown applies.
    auto sessions =
        std::count_if(snapshot->sessions.begin(), snapshot->sessions.end(),
                      [&](const SessionSummary& s) { return s.target_id == target->id; });
    // A pending launch is reported ahead of the session count, even though the count was taken
    // first.
    if (state.has_pending_create_for(target->id)) {
      return std::unexpected(launch_in_progress("host", target->display_name));
    }
    if (sessions != 0) {
      return std::unexpected(
          make_error(ErrorCode::invalid_argument,
                     fmt::format("host '{}' still has {} session(s)",
                                 text::excerpt(target->display_name), sessions),
                     false, std::string("Close them first: wexl session close <ses_id>")));
    }
    // The delete runs inside the same mutation as the checks, so no session can be added between
    // them.
    if (auto deleted = db.delete_target(target->id); !deleted) {
      return std::unexpected(deleted.error().to_structured());
    }
    return MutationResult{target->id.str(),
                          response_data::Deleted{target->id.str()},
                          {DaemonEvent(daemon_event::TargetRemoved{target->id})}};
  });
}

}  // namespace wexl
