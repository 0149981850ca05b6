#pragma once
// Launching a session (agent_new, term_new): an agent program or a login shell started as a
// pseudo-terminal child of the daemon. A launch is idempotent like every mutation, but it does
// not hold the database lock while its process starts: it records a pending idempotency entry
// first, and writes the session row, the stored answer and its event in one short transaction
// at the end.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "daemon/store/db.h"
#include "proto/error.h"
#include "proto/ids.h"
#include "proto/rpc_request.h"
#include "proto/rpc_response.h"

namespace wexl {

class DaemonState;
class PtyHandle;

struct LaunchRequest {
  std::string scope;  // "agent_new" or "term_new"
  std::string target;
  std::string cwd;
  std::optional<std::string> model_account;  // present (possibly empty) for agents only
  std::optional<std::string> compute_account;
  std::optional<std::string> folder;
  std::optional<SessionId> parent;
  std::optional<std::string> title;
  std::optional<std::string> prompt;
};

LaunchRequest launch_request_of(const request::AgentNew& request);
LaunchRequest launch_request_of(const request::TermNew& request);

// SHA-256 (lower-case hex) of the compact JSON array of the scope and the launch members, each
// exactly as given, absent ones as null.
std::string launch_request_hash(const LaunchRequest& request);

// Holds the operation mark (scope, key) around the launch: a second request with the same key
// while the first runs answers in_progress at once.
std::expected<ResponseData, StructuredError> launch_session(
    const std::shared_ptr<DaemonState>& state, const std::optional<IdempotencyKey>& key,
    const LaunchRequest& request);

// The launch itself; `request_hash` as given by launch_request_hash.
std::expected<ResponseData, StructuredError> launch_agent_session(
    const std::shared_ptr<DaemonState>& state, const std::optional<IdempotencyKey>& key,
    const std::string& request_hash, const LaunchRequest& request);

// The launch's idempotency entry, opened under the database lock before anything starts. A
// committed entry answers again; a pending one resumes its session id (and answers with the
// session when its row exists already); otherwise a new pending entry holds `session_id`.
struct LaunchEntry {
  std::optional<ResponseData> answer;  // the launch is answered already
  bool inserted = false;               // a new pending row, removed again if the launch fails
};
std::expected<LaunchEntry, StructuredError> open_launch_entry(
    DaemonDb& db, std::string_view scope, const std::optional<IdempotencyKey>& key,
    std::string_view request_hash, SessionId& session_id);

// The end of every launch once its process runs: registers the live terminal, writes the
// session row, the stored answer and the session_updated event in one transaction, publishes
// the event, and records an exit that came before the row existed. When the write fails the
// terminal is unregistered and its child reaped, and the store's error comes back; undoing the
// caller's own marks is left to the caller.
std::expected<void, StructuredError> commit_launched_session(
    DaemonState& state, const SessionSummary& summary, const std::shared_ptr<PtyHandle>& handle,
    uint64_t token, const std::optional<IdempotencyCommit>& commit, bool tmux_backed,
    bool local_target);

}  // namespace wexl
