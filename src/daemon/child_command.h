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

#include "daemon/env_store.h"
#include "daemon/pty_spawn.h"
#include "proto/error.h"
#include "proto/model.h"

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
};

// The command, directory and environment of the session's local child. Only sessions on this
// machine are built here; a remote target's attach command is refused until remote launches
// exist.
std::expected<PtySpawnSpec, StructuredError> build_session_environment(const ChildInputs& inputs);

}  // namespace wexl
