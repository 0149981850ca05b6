// Host probe, provision (start) and teardown (stop). The remote steps run with no daemon lock
// held; provision and teardown keep a second request with the same key out with an operation
// mark and begin their idempotency row before the hook, in autocommit mode.

#include <fmt/format.h>

#include "daemon/handlers/availability.h"
#include "daemon/handlers/handler_util.h"
#include "daemon/handlers/handlers.h"
#include "daemon/handlers/operation_mark.h"
#include "daemon/handlers/targets.h"
#include "daemon/state/state.h"
#include "daemon/store/idempotency.h"
#include "proto/text.h"
#include "ssh/connector.h"

namespace wexl {
namespace {

// Serves as the idempotency scope, the operation-mark name and the first part of the request hash
// for provision. kHostDown plays the same parts for teardown, so a key's row and mark for start
// stay apart from those for stop.
constexpr std::string_view kHostUp = "host_up";
constexpr std::string_view kHostDown = "host_down";

// What the opening under the database lock decided.
struct Opened {
  // When set, open_operation returns before loading a snapshot, so target is left default and the
  // caller hands back this answer without running any hook.
  std::optional<ResponseData> replay;  // a committed answer to give back as it is
  TargetSummary target;
  // Stays false when no key was given or begin_idempotent reported neither Fresh nor Replay; a
  // refusal then leaves the existing row untouched.
  bool fresh_row = false;  // this request inserted the pending row
};

// Which hook an operation runs and how it refuses a target without one.
struct HookSpec {
  std::string_view scope;
  std::string_view member;  // "provision_cmd" or "teardown_cmd"
  std::string_view example;
  // Pointer to the member hook_command reads, so one HookSpec picks between provision_cmd and
  // teardown_cmd on a Command target.
  std::optional<std::string> target_kind::Command::*command;
};

constexpr HookSpec kProvision{kHostUp, "provision_cmd", "<start command>",
                              &target_kind::Command::provision_cmd};
constexpr HookSpec kTeardown{kHostDown, "teardown_cmd", "<stop command>",
                             &target_kind::Command::teardown_cmd};

// Gives nullopt both for a target that is not a Command and for a Command whose chosen member is
// unset; callers refuse either case the same way.
std::optional<std::string> hook_command(const HookSpec& spec, const TargetSummary& target) {
  auto* command = std::get_if<target_kind::Command>(&target.target);
  if (!command) return std::nullopt;
  return command->*spec.command;
}

// The hint's flag comes from member: "provision_cmd" gives --provision-cmd, and any other member
// gives --teardown-cmd.
StructuredError no_hook(const HookSpec& spec, const TargetSummary& target) {
  return make_error(
      ErrorCode::invalid_argument,
      fmt::format("target '{}' has no {} configured", text::excerpt(target.display_name),
                  spec.member),
      false,
      fmt::format("Configure one: wexl host config {} --{} \"{}\"",
                  text::excerpt(state::target_alias(target.target)),
                  spec.member == "provision_cmd" ? "provision-cmd" : "teardown-cmd", spec.example));
}

// A target is busy while a session on it is live or still names its tmux session.
size_t active_sessions(const WorkspaceSnapshot& snapshot, const HostId& target) {
  // Exited sessions still count while they name a non-empty tmux session. For example, sessions
  // Running, Exited with tmux "", and Exited with tmux "s1" on one target give 2.
  size_t count = 0;
  for (const auto& session : snapshot.sessions) {
    if (session.target_id != target) continue;
    bool exited = std::holds_alternative<session_lifecycle::Exited>(session.lifecycle);
    bool names_tmux = session.tmux_session && !session.tmux_session->empty();
    if (!exited || names_tmux) ++count;
  }
  return count;
}

// Begins the idempotency row (autocommit) and resolves the target. `check` runs the
// operation's own refusals with the lock still held; a refusal deletes a row begun here.
template <class Check>
std::expected<Opened, StructuredError> open_operation(DaemonState& state, const HookSpec& spec,
                                                      const std::optional<IdempotencyKey>& key,
                                                      std::string_view selector,
                                                      std::string_view hash, Check&& check) {
  // The database lock is held for the row, the snapshot and check, and it is released when db
  // leaves scope on return, before run_hook runs.
  auto db = state.lock_db();
  Opened opened;
  if (key) {
    auto row = idempotency::begin_idempotent(*db, spec.scope, *key, hash, "pending");
    if (!row) return std::unexpected(row.error());
    // A replay skips target resolution and every refusal, so a repeated key answers as before even
    // if the target has since changed or gone.
    if (auto* replay = std::get_if<idempotency_begin::Replay>(&*row)) {
      opened.replay = replay->response;
      return opened;
    }
    opened.fresh_row = std::holds_alternative<idempotency_begin::Fresh>(*row);
  }
  auto refuse = [&](StructuredError error) -> std::expected<Opened, StructuredError> {
    // Only a row this request inserted is deleted; the abort's own failure is ignored, so the
    // caller still gets the original refusal.
    if (key && opened.fresh_row) (void)idempotency::abort_pending_idempotent(*db, spec.scope, *key);
    return std::unexpected(std::move(error));
  };
  auto snapshot = db->load_snapshot();
  if (!snapshot) return refuse(snapshot.error().to_structured());
  auto target = state::find_target(snapshot->targets, selector);
  if (!target) return refuse(target.error());
  opened.target = *std::move(target);
  // check runs while the lock is still held, so its test of the shared daemon state and anything
  // it records happen as one step against other openers.
  if (auto ok = check(*snapshot, opened.target); !ok) return refuse(ok.error());
  return opened;
}

// Runs the hook with no lock held; on failure marks availability and answers the error.
std::expected<void, StructuredError> run_hook(DaemonState& state, const HookSpec& spec,
                                              const TargetSummary& target) {
  // The target is the copy that check approved under the lock, so hook_command has a value here
  // even if the stored target is edited meanwhile.
  auto ran = ssh::transport::run_lifecycle_hook(state::target_alias(target.target),
                                                *hook_command(spec, target),
                                                state::aws_profile_of_target(target));
  if (ran) return {};
  // On failure the hook's error is recorded as the target's availability before it is returned.
  mark_availability_from_error(state, target, ran.error());
  return std::unexpected(ran.error().to_structured());
}

}  // namespace

// Resolves the target under one lock, probes with no lock held, then takes the lock again to write
// the result.
Outcome operate(OperationContext& ctx, const request::HostProbe& request) {
  DaemonState& state = *ctx.state;
  TargetSummary target;
  {
    auto db = state.lock_db();
    auto snapshot = db->load_snapshot();
    if (!snapshot) return std::unexpected(snapshot.error().to_structured());
    auto found = state::find_target(snapshot->targets, request.selector);
    if (!found) return std::unexpected(found.error());
    target = *std::move(found);
  }
  HostAvailability availability = probe_host(state, target);
  auto db = state.lock_db();
  auto updated = db->update_target_availability(target.id, availability);
  if (!updated) return std::unexpected(updated.error().to_structured());
  // The inner optional is empty when the target row disappeared between the two locks; that is
  // reported as not_found.
  if (!*updated) {
    return std::unexpected(make_error(
        ErrorCode::not_found,
        fmt::format("target '{}' was removed", text::excerpt(target.display_name)), false));
  }
  // The event is emitted while still holding the lock that wrote the availability.
  state.emit_event(*db, DaemonEvent(**updated));
  return response_data::Target{**updated};
}

Outcome operate(OperationContext& ctx, const request::HostProvision& request) {
  DaemonState& state = *ctx.state;
  const auto& key = ctx.idempotency_key;
  std::string hash = request_hash_hex_pair(kHostUp, request.selector);
  // The mark is taken before the database lock, so a second request with the same key is turned
  // away before it can begin or replay the row.
  OperationMark mark(state, kHostUp, key);
  if (!mark.held(key)) return std::unexpected(operation_running(kHostUp, *key));
  auto opened =
      open_operation(state, kProvision, key, request.selector, hash,
                     [&](const WorkspaceSnapshot&,
                         const TargetSummary& target) -> std::expected<void, StructuredError> {
                       // Provisioning is refused while a teardown of the same host is under way.
                       if (state.is_host_tearing_down(target.id)) {
                         return std::unexpected(target_stopping(target.display_name));
                       }
                       if (!hook_command(kProvision, target))
                         return std::unexpected(no_hook(kProvision, target));
                       return {};
                     });
  if (!opened) return std::unexpected(opened.error());
  if (opened->replay) return *opened->replay;
  if (auto ran = run_hook(state, kProvision, opened->target); !ran) {
    return std::unexpected(ran.error());
  }
  // A successful start is followed by a fresh probe, and that probed availability is what gets
  // committed.
  HostAvailability availability = probe_host(state, opened->target);
  return commit_host_availability(state, kHostUp, key, opened->target, availability);
}

Outcome operate(OperationContext& ctx, const request::HostTeardown& request) {
  DaemonState& state = *ctx.state;
  const auto& key = ctx.idempotency_key;
  std::string hash = request_hash_hex_pair(kHostDown, request.selector);
  OperationMark mark(state, kHostDown, key);
  if (!mark.held(key)) return std::unexpected(operation_running(kHostDown, *key));
  // Declared outside the lambda so the guard from begin_teardown lives until this function
  // returns, spanning the hook and the commit, not only the check.
  std::optional<HostTeardownGuard> teardown;
  auto opened = open_operation(
      state, kTeardown, key, request.selector, hash,
      [&](const WorkspaceSnapshot& snapshot,
          const TargetSummary& target) -> std::expected<void, StructuredError> {
        // Every teardown checks and inserts under the database lock, so two cannot both pass.
        if (state.is_host_tearing_down(target.id)) {
          return std::unexpected(make_error(
              ErrorCode::in_progress,
              fmt::format("target '{}' is already stopping", text::excerpt(target.display_name)),
              true));
        }
        // Taken before the remaining refusals, so while they run any other teardown or provision
        // sees this host as tearing down.
        teardown.emplace(state.begin_teardown(target.id));
        if (state.has_pending_create_for(target.id)) {
          return std::unexpected(launch_in_progress("host", target.display_name));
        }
        // Uses active_sessions, so exited sessions without a tmux name do not block a stop.
        if (size_t active = active_sessions(snapshot, target.id); active != 0) {
          return std::unexpected(make_error(
              ErrorCode::invalid_argument,
              fmt::format("cannot stop target '{}' while {} active session(s) are open",
                          text::excerpt(target.display_name), active),
              false, std::string("Close active sessions first: wexl session close <ses_id>")));
        }
        if (!hook_command(kTeardown, target)) return std::unexpected(no_hook(kTeardown, target));
        return {};
      });
  if (!opened) return std::unexpected(opened.error());
  if (opened->replay) return *opened->replay;
  if (auto ran = run_hook(state, kTeardown, opened->target); !ran) {
    return std::unexpected(ran.error());
  }
  // No probe follows a stop; the host is recorded as Unreachable with the reason "stopped".
  return commit_host_availability(state, kHostDown, key, opened->target,
                                  host_availability::Unreachable{"stopped"});
}

}  // namespace wexl
