#pragma once
// Which request each client command sends: built from the parsed record before any connection
// is made, so the runner's own checks fail first.

#include <expected>
#include <optional>
#include <string_view>

#include "cli/parsed_command.h"
#include "proto/error.h"
#include "proto/rpc_request.h"

namespace wexl::cli {

struct RequestPlan {
  Request request;
  std::optional<IdempotencyKey> idempotency_key;
  bool tree = false;  // `session ls --tree` prints children indented
};

// The request of a command that talks to the daemon, or nullopt for the commands that run in
// this process (the window, the daemon, bench, skill, env set, session write, account login
// without --session). Fails only on the runner's own checks.
std::expected<std::optional<RequestPlan>, StructuredError> plan_request(const Commands& command);

// The session named by WEXL_SESSION_ID, trimmed; absent when unset or malformed.
std::optional<SessionId> session_id_from_env();

// `fs ls`'s one location argument: "target:path", or a local path.
struct FsLocation {
  std::string target;
  std::string path;
};
FsLocation split_fs_location(std::string_view location);

// The protocol's enumerations for the command line's words.
TargetPreset preset_of(HostPresetArg preset);
AccountKind kind_of(AccountKindArg kind);
AccountProvider provider_of(AccountProviderArg provider);
EnvScope scope_of(EnvScopeArg scope);
AttentionState attention_of(EventStateArg state);
SplitDirection direction_of(SplitDirectionArg direction);
SettingsTab tab_of(SettingsTabArg tab);

}  // namespace wexl::cli
