#pragma once
// What a launched session's local child is and what it inherits: the session environment list
// resolved from the shared variables and the model account, the portable profile binding, and
// the command line, directory and environment handed to the pseudo-terminal.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "daemon/pty/pty_spawn.h"
#include "daemon/store/env_store.h"
#include "proto/error.h"
#include "proto/model.h"
#include "ssh/launch_script.h"
#include "ssh/transport.h"

namespace wexl {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// The size of a freshly launched session's terminal.
inline constexpr uint16_t kLaunchCols = 120;
inline constexpr uint16_t kLaunchRows = 36;

// Given to every session on this machine.
inline constexpr std::string_view kSwarmHint =
    "Use 'wexl session ls', 'wexl tell <peer|folder> <msg>', and 'wexl inbox' to coordinate with "
    "peer sessions.";

enum class LaunchKind { agent, shell };

struct SessionEnvironment {
  EnvPairs env;
  std::optional<ProfileBinding> profile;
};

// The shared variables whose scope fits `kind`, then the model account's API-key variable, and
// the account's portable profile binding. Called with the secrets store locked.
std::expected<SessionEnvironment, StructuredError> resolve_session_environment(
    const std::vector<SharedEnvVar>& shared, LaunchKind kind, const AccountSummary* model_account,
    const EnvSecretStore& secrets);

// Everything the child of one session is built from.
struct ChildInputs {
  TargetKind target;
  SessionId session_id;
  std::filesystem::path state_dir;
  std::string cwd;
  std::optional<SessionId> parent;
  SessionEnvironment environment;
  const AccountSummary* model_account = nullptr;
  std::optional<AgentCli> agent;
  std::optional<std::string> prompt;
  std::optional<std::string> shell_command;
  uint16_t cols = kLaunchCols;
  uint16_t rows = kLaunchRows;
  const SshTransport* ssh = nullptr;       // SSH targets: the daemon's transport
  std::optional<std::string> staged_path;  // connector targets: the staged script to run
};

// The command, directory and environment of the session's local child: the program itself on
// this machine, `ssh` attaching to the remote tmux session on an SSH target, and the attach
// command running the staged script on a connector target.
std::expected<PtySpawnSpec, StructuredError> build_session_environment(const ChildInputs& inputs);

// What the far side of a remote session is set up from; `command` is a login command.
RemoteLaunchSpec remote_launch_spec(const SessionId& session_id, const std::string& cwd,
                                    std::optional<AgentCli> agent,
                                    const std::optional<std::string>& prompt,
                                    const std::optional<std::string>& command, bool scrub,
                                    const SessionEnvironment& environment);

}  // namespace wexl
