/*
 * Does the far-side work for sessions on SSH and connector targets: creating or staging them,
 * removing staged scripts, killing tmux sessions and checking them before a reattach. Each
 * function picks its action from the target variant and does nothing on this machine. Whenever a
 * remote step runs, its outcome updates the target's availability: mark_target_available on
 * success, and mark_availability_from_error with the error otherwise.
 */
#include "daemon/handlers/launch_remote.h"

#include <fmt/format.h>

#include "daemon/handlers/availability.h"
#include "daemon/handlers/targets.h"
#include "daemon/state/state.h"
#include "proto/text.h"
#include "ssh/connector.h"
#include "ssh/stage.h"
#include "ssh/tmux.h"

namespace wexl {

std::expected<RemotePrepared, SshError> prepare_remote_side(DaemonState& state,
                                                            const TargetSummary& target,
                                                            const RemoteLaunchSpec& spec) {
  RemotePrepared prepared;
  // A default-constructed expected<void> holds success, so a connector stage that succeeds leaves
  // outcome as success.
  std::expected<void, SshError> outcome;
  if (const auto* ssh = std::get_if<target_kind::Ssh>(&target.target)) {
    outcome = ssh::tmux::ensure_remote_session(state.ssh(), ssh->ssh_alias,
                                               state::aws_profile_of_target(target), spec);
    // The remote tmux session is named by the session id string.
    if (outcome) prepared.tmux_session = spec.session_id.str();
  } else if (const auto* command = std::get_if<target_kind::Command>(&target.target)) {
    auto reply = ssh::tmux::ensure_command_session(command->alias, command->exec_cmd,
                                                   state::aws_profile_of_target(target), spec);
    if (reply) {
      // The staged path is kept for either stage kind. A tmux session is reported only for the
      // Tmux kind; otherwise the script runs directly.
      prepared.staged_path = reply->path;
      if (reply->kind == ssh::tmux::StageKind::Tmux) prepared.tmux_session = spec.session_id.str();
    } else {
      outcome = std::unexpected(reply.error());
    }
  } else {
    // This machine returns an empty result and leaves the availability untouched.
    return prepared;
  }
  if (!outcome) {
    mark_availability_from_error(state, target, outcome.error());
    return std::unexpected(outcome.error());
  }
  mark_target_available(state, target);
  return prepared;
}

void remove_staged_script(const TargetSummary& target, const std::optional<std::string>& path) {
  const auto* command = std::get_if<target_kind::Command>(&target.target);
  // Nothing happens unless the target is a connector and a path was staged.
  if (!command || !path) return;
  (void)ssh::transport::run_command_remote(command->alias, command->exec_cmd,
                                           state::aws_profile_of_target(target),
                                           "rm -f " + ssh::tmux::shell_quote(*path));
}

std::expected<void, SshError> kill_remote_tmux(DaemonState& state, const TargetSummary& target,
                                               const std::string& name) {
  // killed starts as success, so a local target returns success without touching the availability.
  // Success is not marked available here; only an error is recorded.
  std::expected<void, SshError> killed;
  if (const auto* ssh = std::get_if<target_kind::Ssh>(&target.target)) {
    killed = ssh::tmux::kill_remote_session(state.ssh(), ssh->ssh_alias,
                                            state::aws_profile_of_target(target), name);
  } else if (const auto* command = std::get_if<target_kind::Command>(&target.target)) {
    killed = ssh::tmux::kill_command_tmux_session(command->alias, command->exec_cmd,
                                                  state::aws_profile_of_target(target), name);
  }
  if (!killed) mark_availability_from_error(state, target, killed.error());
  return killed;
}

// Answers none for SSH and local targets, and the freshly staged script path for a connector
// target.
std::expected<std::optional<std::string>, StructuredError> prepare_reattach(
    DaemonState& state, const TargetSummary& target, const std::string& name) {
  auto gone = [&](std::string_view where) {
    return make_error(ErrorCode::not_found,
                      fmt::format("remote tmux session '{}' no longer exists on '{}'",
                                  text::excerpt(name), text::excerpt(where)),
                      false);
  };
  if (const auto* ssh = std::get_if<target_kind::Ssh>(&target.target)) {
    auto present = ssh::tmux::has_remote_session(state.ssh(), ssh->ssh_alias,
                                                 state::aws_profile_of_target(target), name);
    if (!present) {
      mark_availability_from_error(state, target, present.error());
      return std::unexpected(present.error().to_structured());
    }
    // The host answered but the session is gone. The result is not_found, and the target is not
    // marked available.
    if (!*present) return std::unexpected(gone(ssh->ssh_alias));
    mark_target_available(state, target);
    return std::nullopt;
  }
  if (const auto* command = std::get_if<target_kind::Command>(&target.target)) {
    auto staged = ssh::tmux::prepare_command_tmux_reattach(
        command->alias, command->exec_cmd, state::aws_profile_of_target(target), name);
    if (!staged) {
      mark_availability_from_error(state, target, staged.error());
      const auto* failed = staged.error().as<SshError::CommandFailed>();
      // Exit code 3 from the connector's reattach command is taken as the session being gone. The
      // availability is still recorded from the error before either answer.
      if (failed && failed->code == 3) return std::unexpected(gone(command->alias));
      return std::unexpected(staged.error().to_structured());
    }
    mark_target_available(state, target);
    return *staged;
  }
  return std::nullopt;
}

}  // namespace wexl
