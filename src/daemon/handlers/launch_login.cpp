/*
 * Runs an account's interactive login command as a new shell-kind session, and answers with that
 * session. launch_login_session holds the key's operation mark and calls
 * launch_account_login_session. That function first works under the database lock: it opens the
 * idempotency entry, loads the snapshot, validates the request and registers a pending create.
 * Then, without the lock, it resolves the environment, prepares the remote side, builds the child
 * command and spawns the pseudo-terminal. Last, it hands everything to commit_launched_session.
 * Each failure after validation undoes what was done before it: the staged script, the login
 * record and, in most paths, the pending idempotency entry.
 */
#include "daemon/handlers/launch_login.h"

#include <fmt/format.h>

#include <filesystem>

#include "daemon/handlers/account_select.h"
#include "daemon/handlers/child_command.h"
#include "daemon/handlers/launch.h"
#include "daemon/handlers/launch_remote.h"
#include "daemon/handlers/mutation.h"
#include "daemon/handlers/operation_mark.h"
#include "daemon/handlers/targets.h"
#include "daemon/state/daemon_pty_sink.h"
#include "daemon/state/state.h"
#include "daemon/store/idempotency.h"
#include "proto/json_codec.h"
#include "proto/text.h"

namespace wexl {
namespace {

using Answer = std::expected<ResponseData, StructuredError>;

// Drops the key's pending idempotency entry in a fresh lock of the database, whether or not this
// call inserted it. Without a key nothing was recorded, and the result of the abort is ignored.
void abort_entry(DaemonState& state, const std::optional<IdempotencyKey>& key) {
  if (!key) return;
  auto db = state.lock_db();
  (void)idempotency::abort_pending_idempotent(*db, kLoginScope, *key);
}

// An empty path is false without touching the filesystem. The error_code overload makes a failed
// check read as false instead of throwing.
bool is_existing_directory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// An explicit compute alias on the target wins. Otherwise the alias is built from the target kind:
// an SSH target with alias "box" gives "ssh:box". Any kind other than SSH or command gives
// "local:this-mac".
std::string compute_alias_of(const TargetSummary& target) {
  if (target.compute_account_alias) return *target.compute_account_alias;
  if (const auto* ssh = std::get_if<target_kind::Ssh>(&target.target)) {
    return "ssh:" + ssh->ssh_alias;
  }
  if (const auto* command = std::get_if<target_kind::Command>(&target.target)) {
    return "cmd:" + command->alias;
  }
  return "local:this-mac";
}

// What the checks under the database lock settle.
struct Validated {
  AccountSummary account;
  std::string command;
  TargetSummary target;
  std::string cwd;
};

// The checks run in a fixed order: account, login command, target, teardown, profile directory,
// working directory. The first failure is answered, so a request with several problems reports
// only the earliest.
std::expected<Validated, StructuredError> validate(const WorkspaceSnapshot& snapshot,
                                                   DaemonState& state,
                                                   const request::AccountLoginSession& req) {
  Validated v;
  auto account = state::find_account(snapshot.accounts, req.selector);
  if (!account) return std::unexpected(account.error());
  v.account = *std::move(account);
  auto command = effective_login_command(v.account);
  if (!command) {
    return std::unexpected(make_error(
        ErrorCode::invalid_argument,
        fmt::format("account '{}' has no interactive login command configured",
                    text::excerpt(v.account.alias)),
        false,
        fmt::format("Configure one in Settings -> Accounts or via: wexl account config {} "
                    "--login-cmd \"<command>\"",
                    text::excerpt(v.account.alias))));
  }
  v.command = *std::move(command);
  // A request without a target launches on the local host.
  auto target = state::find_target(snapshot.targets, req.target ? *req.target : "hst_local");
  if (!target) return std::unexpected(target.error());
  v.target = *std::move(target);
  const bool local = v.target.id == local_host_id();
  // A target that is stopping gives a retryable in_progress error rather than a launch onto a host
  // that is going away.
  if (state.is_host_tearing_down(v.target.id)) {
    return std::unexpected(make_error(
        ErrorCode::in_progress,
        fmt::format("target '{}' is currently stopping", text::excerpt(v.target.display_name)),
        true, "Retry after teardown finishes."));
  }
  // Only remote targets are checked here. An account whose detail names a directory that exists on
  // this machine is refused for them.
  if (!local && v.account.detail && is_existing_directory(*v.account.detail)) {
    return std::unexpected(make_error(
        ErrorCode::invalid_argument,
        fmt::format("account '{}' uses local profile directory '{}', which does not apply on '{}'",
                    text::excerpt(v.account.alias), text::excerpt(*v.account.detail),
                    text::excerpt(state::target_alias(v.target.target))),
        false));
  }
  // The working directory comes from the first source that has one: the trimmed request cwd, then
  // the target's default_cwd, then the state default for the target. A cwd of only whitespace
  // counts as none.
  std::string given = req.cwd ? std::string(text::trim(*req.cwd)) : std::string();
  if (!given.empty()) {
    v.cwd = given;
  } else if (v.target.default_cwd) {
    v.cwd = *v.target.default_cwd;
  } else {
    v.cwd = state::default_target_cwd(v.target.id);
  }
  // Existence is checked only on this machine. A remote cwd is passed on unchecked.
  if (local && !is_existing_directory(v.cwd)) {
    return std::unexpected(
        make_error(ErrorCode::invalid_argument,
                   fmt::format("working directory '{}' does not exist or is not a directory",
                               text::excerpt(v.cwd)),
                   false));
  }
  return v;
}

// Drops the account record made for a local login when a later step fails.
void forget_login(DaemonState& state, const SessionId& id) {
  auto logins = state.lock_login_sessions();
  logins->erase(id);
}

}  // namespace

// Members are hashed in this fixed order, and an absent target or cwd becomes null. A request that
// omits cwd therefore hashes differently from one that names the same default directory
// explicitly.
std::string login_request_hash(const request::AccountLoginSession& r) {
  std::vector<std::optional<std::string>> members{std::string(kLoginScope), r.selector, r.target,
                                                  r.cwd};
  return request_hash_hex_json(json::to_json(members));
}

Answer launch_login_session(const std::shared_ptr<DaemonState>& state,
                            const std::optional<IdempotencyKey>& key,
                            const request::AccountLoginSession& request) {
  std::string hash = login_request_hash(request);
  OperationMark mark(*state, kLoginScope, key);
  // A second request with the same key while this one runs is answered in_progress at once,
  // without opening the database.
  if (!mark.held(key)) return std::unexpected(operation_running(kLoginScope, *key));
  return launch_account_login_session(state, key, hash, request);
}

Answer launch_account_login_session(const std::shared_ptr<DaemonState>& state,
                                    const std::optional<IdempotencyKey>& key,
                                    const std::string& request_hash,
                                    const request::AccountLoginSession& req) {
  // A fresh id is only a proposal. open_launch_entry replaces it with the id of a pending entry
  // for the same key, so a retry resumes the same session id.
  SessionId session_id = SessionId::generate();
  std::optional<Validated> v;
  std::optional<PendingCreateGuard> pending;
  std::vector<SharedEnvVar> shared;
  {
    // The database lock lives only for this block. The environment resolution, remote preparation
    // and spawn below run without it.
    auto db = state->lock_db();
    auto entry = open_launch_entry(*db, kLoginScope, key, request_hash, session_id);
    if (!entry) return std::unexpected(entry.error());
    // A committed entry, or a pending one whose session row exists already, is answered as stored
    // and launches nothing.
    if (entry->answer) return *std::move(entry->answer);
    bool inserted = entry->inserted;
    // Removes the pending row only when this call inserted it, never a resumed one.
    auto fail = [&](StructuredError error) -> Answer {
      if (inserted) (void)idempotency::abort_pending_idempotent(*db, kLoginScope, *key);
      return std::unexpected(std::move(error));
    };
    auto snapshot = db->load_snapshot();
    if (!snapshot) return fail(snapshot.error().to_structured());
    auto validated = validate(*snapshot, *state, req);
    if (!validated) return fail(validated.error());
    v = *std::move(validated);
    shared = std::move(snapshot->shared_env);
    // The pending create stays registered, through the optional, until this function returns.
    pending.emplace(state->register_pending_create(
        PendingCreate{session_id, std::nullopt, v->target.id, v->cwd}));
  }

  const bool model = v->account.kind == AccountKind::model;
  // The scrub flag is set for model accounts and for AWS-provider accounts of any kind, and goes
  // only into the remote launch spec.
  const bool scrub = model || v->account.provider == AccountProvider::aws;
  SessionEnvironment environment;
  {
    // Shared variables as for an agent when the account is a model account; no API-key check.
    auto secrets = state->lock_secrets();
    // Model accounts resolve their shared variables as an agent launch would; other accounts
    // resolve them as a shell.
    auto resolved = resolve_session_environment(
        shared, model ? LaunchKind::agent : LaunchKind::shell, nullptr, *secrets);
    if (!resolved) return std::unexpected(resolved.error());
    environment = *std::move(resolved);
  }
  // The profile binding is set after resolution, so it replaces whatever the resolver put there.
  environment.profile = portable_profile_binding(v->account);

  RemoteLaunchSpec remote_spec = remote_launch_spec(session_id, v->cwd, std::nullopt, std::nullopt,
                                                    v->command, scrub, environment);
  auto remote = prepare_remote_side(*state, v->target, remote_spec);
  if (!remote) {
    // Only an expired SSO login or an invalid alias drops the pending entry. Other remote errors
    // leave it pending, so a retry with the same key reuses the session id.
    if (remote.error().as<SshError::SsoExpired>() || remote.error().as<SshError::InvalidAlias>()) {
      abort_entry(*state, key);
    }
    return std::unexpected(remote.error().to_structured());
  }
  // prepare_remote_side reports no tmux session for this machine, so a local launch is never
  // tmux-backed.
  const bool tmux_backed = remote->tmux_session.has_value();
  const bool local_target = v->target.id == local_host_id();

  ChildInputs inputs{v->target.target, session_id, state->home(), v->cwd};
  inputs.environment = std::move(environment);
  inputs.model_account = &v->account;
  inputs.shell_command = v->command;
  inputs.ssh = &state->ssh();
  inputs.staged_path = remote->staged_path;
  auto spec = build_session_environment(inputs);
  // The staged script is removed, because no attach command will run it now.
  if (!spec) {
    remove_staged_script(v->target, remote->staged_path);
    return std::unexpected(spec.error());
  }

  // The account is recorded only for a local target. forget_login undoes it on each later failure.
  if (local_target) {
    auto logins = state->lock_login_sessions();
    (*logins)[session_id] = v->account.id;
  }
  uint64_t token = state->next_pty_token();
  auto sink = std::make_shared<DaemonPtySink>(state, false, tmux_backed, local_target);
  auto spawned = PtyHandle::spawn(session_id, token, *spec, !tmux_backed, sink);
  if (!spawned) {
    forget_login(*state, session_id);
    remove_staged_script(v->target, remote->staged_path);
    // For a tmux-backed launch the pending entry stays, so a retry with the key resumes the same
    // session id, which also names the remote tmux session.
    if (!tmux_backed) abort_entry(*state, key);
    return std::unexpected(make_error(ErrorCode::io, pty_error_text(spawned.error()), true));
  }
  auto handle = std::make_shared<PtyHandle>(*std::move(spawned));

  SessionSummary summary;
  summary.id = session_id;
  // For example, account alias "work" gives the title "Login · work".
  summary.title = fmt::format("Login \u00b7 {}", v->account.alias);
  summary.target_id = v->target.id;
  summary.cwd = v->cwd;
  summary.compute_account_alias = compute_alias_of(v->target);
  if (model) summary.model_account_alias = v->account.alias;
  summary.kind = session_kind::Shell{};
  summary.lifecycle = session_lifecycle::Running{};
  summary.attention = AttentionState::running;
  summary.tmux_session = remote->tmux_session;
  summary.created_at_ms = db::now_unix_ms();

  // Without a key nothing is stored as the answer, and the session row is still written.
  std::optional<IdempotencyCommit> commit;
  if (key) {
    commit = IdempotencyCommit{std::string(kLoginScope), *key, response_data::Session{summary}};
  }
  // On failure commit_launched_session has already unregistered the terminal and reaped the child.
  // Undoing the entry and the login record is left to this caller.
  if (auto committed = commit_launched_session(*state, summary, handle, token, commit, tmux_backed,
                                               local_target);
      !committed) {
    if (!tmux_backed) abort_entry(*state, key);
    forget_login(*state, summary.id);
    return std::unexpected(committed.error());
  }
  return response_data::Session{std::move(summary)};
}

}  // namespace wexl
