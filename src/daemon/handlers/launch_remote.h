#pragma once
// The far side of a session on an SSH or connector target: creating it before the local attach
// command starts, and removing a staged script that no attach command will run.

#include <expected>
#include <optional>
#include <string>

#include "proto/error.h"
#include "proto/model.h"
#include "ssh/launch_script.h"
#include "ssh/ssh_error.h"

namespace wexl {

class DaemonState;

struct RemotePrepared {
  std::optional<std::string> tmux_session;  // the session id when the session lives in tmux
  std::optional<std::string> staged_path;   // connector targets: the script the attach runs
};

// Creates the remote tmux session (SSH), or stages the session's script on a connector target
// (in tmux when it has tmux, else to run directly). Nothing for this machine. Marks the target
// available on success and records its availability from the error otherwise.
std::expected<RemotePrepared, SshError> prepare_remote_side(DaemonState& state,
                                                            const TargetSummary& target,
                                                            const RemoteLaunchSpec& spec);

// "rm -f <path>" through the connector's exec command; the outcome is ignored.
void remove_staged_script(const TargetSummary& target, const std::optional<std::string>& path);

// Kills the tmux session `name` on an SSH or connector target (nothing on this machine); an
// error records the target's availability.
std::expected<void, SshError> kill_remote_tmux(DaemonState& state, const TargetSummary& target,
                                               const std::string& name);

// Checks that the tmux session `name` still exists on the target and, for a connector target,
// stages a fresh attach script whose path is answered. Marks availability like a launch.
// Answers not_found when the tmux session is gone.
std::expected<std::optional<std::string>, StructuredError> prepare_reattach(
    DaemonState& state, const TargetSummary& target, const std::string& name);

}  // namespace wexl
