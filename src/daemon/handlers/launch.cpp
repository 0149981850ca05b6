/*
 * Launches agent and shell sessions in phases. Under the database lock the idempotency entry is
 * opened (possibly replaying an earlier answer), the request is validated against a snapshot and a
 * pending create registered; without it the title, environment, remote side and child spec are
 * built and the PTY spawned. commit_launched_session then puts the handle in the PTY map and
 * commits the row with its event. A failure aborts the pending idempotency entry so the key is
 * freed, except where a tmux-backed session may already exist on the remote side, so that a retry
 * with the same key resumes it.
 */
#include "daemon/handlers/launch.h"

#include <fmt/format.h>

#include <filesystem>
#include <set>

#include "daemon/handlers/child_command.h"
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

// Numbered titles are tried from 2 up to this; when all are taken the base title is reused
// unchanged.
constexpr int kMaxTitleNumber = 999;

// Deletes the pending idempotency entry of this launch; its own failure changes nothing.
void abort_entry(DaemonDb& db, const std::string& scope, const std::optional<IdempotencyKey>& key) {
  // Only a launch with a key has an entry; the abort's own result is ignored.
  if (key) (void)idempotency::abort_pending_idempotent(db, scope, *key);
}
// Takes the database lock itself, for failures after the validation lock scope has closed.
void abort_entry(DaemonState& state, const std::string& scope,
                 const std::optional<IdempotencyKey>& key) {
  if (!key) return;
  auto db = state.lock_db();
  abort_entry(*db, scope, key);
}

std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  // Whitespace-only text counts as absent; otherwise the original, untrimmed text is returned.
  if (!text || text::trim(*text).empty()) return std::nullopt;
  return text;
}

// Providers outside these three give nullopt, which the launch rejects as an unsupported model
// CLI.
std::optional<AgentCli> agent_of(AccountProvider provider) {
  switch (provider) {
    case AccountProvider::claude:
      return AgentCli::claude;
    case AccountProvider::codex:
      return AgentCli::codex;
    case AccountProvider::antigravity:
      return AgentCli::antigravity;
    default:
      return std::nullopt;
  }
}

bool is_local(const HostId& id) { return id == local_host_id(); }

bool is_existing_directory(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a filesystem failure read as false instead of throwing; an empty
  // path is false without a check.
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// What phase 1 settles under the database lock.
struct Validated {
  // The generated id, or the id adopted from an earlier pending launch with the same key.
  SessionId session_id;
  TargetSummary target;
  // Set only when the request names a model account.
  std::optional<AccountSummary> model_account;
  // Set only when the request names a folder.
  std::optional<FolderId> folder_id;
};

std::expected<Validated, StructuredError> validate(const WorkspaceSnapshot& snapshot,
                                                   DaemonState& state, const LaunchRequest& req,
                                                   SessionId session_id) {
  Validated v{std::move(session_id), {}, {}, {}};
  auto target = state::find_target(snapshot.targets, req.target);
  // The lookup's error is passed through as it is.
  if (!target) return std::unexpected(target.error());
  v.target = *std::move(target);
  // The working directory is checked only for the local host; a remote cwd is not checked here.
  if (is_local(v.target.id) && !is_existing_directory(req.cwd)) {
    return std::unexpected(
        make_error(ErrorCode::invalid_argument,
                   fmt::format("working directory '{}' does not exist or is not a directory",
                               text::excerpt(req.cwd)),
                   false));
  }
  if (req.model_account) {
    // The alias is trimmed and matched against model accounts by id or alias; the first match
    // wins.
    std::string wanted(text::trim(*req.model_account));
    if (wanted.empty()) {
      return std::unexpected(make_error(
          ErrorCode::invalid_argument, "agent launch requires a non-empty --model-account", false));
    }
    for (const auto& account : snapshot.accounts) {
      if (account.kind == AccountKind::model &&
          (account.id.str() == wanted || account.alias == wanted)) {
        v.model_account = account;
        break;
      }
    }
    if (!v.model_account) {
      return std::unexpected(make_error(
          ErrorCode::not_found, fmt::format("model account '{}' not found", text::excerpt(wanted)),
          false, "Run `wexl account ls --kind model --json` to list available model aliases."));
    }
    const auto& detail = v.model_account->detail;
    // A remote target is refused when the account's detail names a directory that exists on this
    // machine, since that profile would not be applied there.
    if (!is_local(v.target.id) && detail && is_existing_directory(*detail)) {
      return std::unexpected(make_error(
          ErrorCode::invalid_argument,
          fmt::format("model account '{}' uses the local profile directory '{}', which is not "
                      "applied on '{}'",
                      text::excerpt(v.model_account->alias), text::excerpt(*detail),
                      text::excerpt(state::target_alias(v.target.target))),
          false,
          "Use a portable account alias (for example `claude:default` or `claude:work`) on "
          "remote targets."));
    }
  }
  if (req.folder) {
    for (const auto& folder : snapshot.folders) {
      // Matched by id or name without trimming; the first match wins.
      if (folder.id.str() == *req.folder || folder.name == *req.folder) {
        v.folder_id = folder.id;
        break;
      }
    }
    if (!v.folder_id) {
      return std::unexpected(
          make_error(ErrorCode::not_found,
                     fmt::format("folder '{}' not found", text::excerpt(*req.folder)), false));
    }
  }
  // The teardown check comes after every other check, so a request invalid in other ways is
  // reported as such first.
  if (state.is_host_tearing_down(v.target.id)) {
    return std::unexpected(make_error(
        ErrorCode::in_progress,
        fmt::format("target '{}' is currently stopping", text::excerpt(v.target.display_name)),
        true, "Retry after teardown finishes."));
  }
  return v;
}

// Precedence: a non-blank compute account in the request, then the target's own alias, then one
// derived from the target kind, e.g. an ssh alias "prod" gives "ssh:prod".
std::string compute_alias(const LaunchRequest& req, const TargetSummary& target) {
  if (auto given = non_blank(req.compute_account)) return *given;
  if (target.compute_account_alias) return *target.compute_account_alias;
  return std::visit(
      [](const auto& kind) -> std::string {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, target_kind::Ssh>) {
          return "ssh:" + kind.ssh_alias;
        } else if constexpr (std::is_same_v<K, target_kind::Command>) {
          return "cmd:" + kind.alias;
        } else {
          // Any other target kind gets this fixed alias.
          return "local:this-mac";
        }
      },
      target.target);
}

// The default title, or the first "<title> n" that no live session in the same directory of
// the same target carries.
std::string default_title(DaemonState& state, std::string_view base, const HostId& target,
                          const std::string& cwd) {
  // Only sessions on the same target with the same cwd that have not exited reserve a title; if
  // the snapshot fails to load, nothing is reserved and the base title is returned.
  std::set<std::string> taken;
  {
    auto db = state.lock_db();
    if (auto snapshot = db->load_snapshot()) {
      for (const auto& s : snapshot->sessions) {
        if (s.target_id == target && s.cwd == cwd &&
            !std::holds_alternative<session_lifecycle::Exited>(s.lifecycle)) {
          taken.insert(s.title);
        }
      }
    }
  }
  std::string title(base);
  if (!taken.contains(title)) return title;
  // With base "Term" and "Term" and "Term 2" taken, this returns "Term 3".
  for (int n = 2; n <= kMaxTitleNumber; ++n) {
    std::string numbered = fmt::format("{} {}", base, n);
    if (!taken.contains(numbered)) return numbered;
  }
  return title;
}

}  // namespace

// Only an agent launch carries a model account and a prompt; a terminal launch leaves both empty.
LaunchRequest launch_request_of(const request::AgentNew& r) {
  return {"agent_new", r.target, r.cwd,   r.model_account, r.compute_account,
          r.folder,    r.parent, r.title, r.prompt};
}

LaunchRequest launch_request_of(const request::TermNew& r) {
  return {"term_new", r.target, r.cwd,   std::nullopt, r.compute_account,
          r.folder,   r.parent, r.title, std::nullopt};
}

// The nine fields are serialized as a JSON array in fixed order and hashed, so the same value
// under a different field gives a different hash.
std::string launch_request_hash(const LaunchRequest& r) {
  std::optional<std::string> parent;
  if (r.parent) parent = r.parent->str();
  std::vector<std::optional<std::string>> members{r.scope,         r.target,          r.cwd,
                                                  r.model_account, r.compute_account, r.folder,
                                                  parent,          r.title,           r.prompt};
  return request_hash_hex_json(json::to_json(members));
}

Answer launch_session(const std::shared_ptr<DaemonState>& state,
                      const std::optional<IdempotencyKey>& key, const LaunchRequest& request) {
  std::string hash = launch_request_hash(request);
  // The mark stays alive for the whole launch; when it is not held, another operation with this
  // scope and key is running and an operation_running error is returned.
  OperationMark mark(*state, request.scope, key);
  if (!mark.held(key)) return std::unexpected(operation_running(request.scope, *key));
  return launch_agent_session(state, key, hash, request);
}

Answer launch_agent_session(const std::shared_ptr<DaemonState>& state,
                            const std::optional<IdempotencyKey>& key,
                            const std::string& request_hash, const LaunchRequest& req) {
  // A fresh id; open_launch_entry replaces it with the earlier id when resuming a pending launch.
  SessionId session_id = SessionId::generate();
  std::optional<Validated> v;
  std::optional<PendingCreateGuard> pending;
  {
    auto db = state->lock_db();
    auto entry = open_launch_entry(*db, req.scope, key, request_hash, session_id);
    if (!entry) return std::unexpected(entry.error());
    // A replayed answer is returned before any validation.
    if (entry->answer) return *std::move(entry->answer);
    bool inserted = entry->inserted;
    // Aborts the entry only when this call inserted it; a resumed pending entry is left in place.
    auto fail = [&](StructuredError error) -> Answer {
      if (inserted) abort_entry(*db, req.scope, key);
      return std::unexpected(std::move(error));
    };
    auto snapshot = db->load_snapshot();
    if (!snapshot) return fail(snapshot.error().to_structured());
    auto validated = validate(*snapshot, *state, req, session_id);
    if (!validated) return fail(validated.error());
    v = *std::move(validated);
    // The pending create is registered while the lock is held and kept in scope until the launch
    // returns.
    pending.emplace(state->register_pending_create(
        PendingCreate{v->session_id, v->folder_id, v->target.id, req.cwd}));
  }

  std::string compute = compute_alias(req, v->target);
  std::optional<AgentCli> agent;
  if (v->model_account) {
    agent = agent_of(v->model_account->provider);
    if (!agent) {
      return std::unexpected(make_error(ErrorCode::invalid_argument,
                                        fmt::format("account '{}' is not a supported model CLI",
                                                    text::excerpt(v->model_account->alias)),
                                        false));
    }
  }
  // An explicit title is used as given; only a missing one is generated.
  std::string title = req.title ? *req.title
                                : default_title(*state, agent ? agent_label(*agent) : kShellLabel,
                                                v->target.id, req.cwd);

  std::vector<SharedEnvVar> shared;
  {
    auto db = state->lock_db();
    // A second snapshot is loaded just for the shared environment variables.
    auto snapshot = db->load_snapshot();
    if (!snapshot) return std::unexpected(snapshot.error().to_structured());
    shared = std::move(snapshot->shared_env);
  }
  const AccountSummary* account = v->model_account ? &*v->model_account : nullptr;
  // The secrets lock is held only while the environment is resolved.
  auto environment = [&] {
    auto secrets = state->lock_secrets();
    return resolve_session_environment(shared, agent ? LaunchKind::agent : LaunchKind::shell,
                                       account, *secrets);
  }();
  if (!environment) {
    abort_entry(*state, req.scope, key);
    return std::unexpected(environment.error());
  }

  RemoteLaunchSpec remote_spec = remote_launch_spec(v->session_id, req.cwd, agent, req.prompt,
                                                    std::nullopt, agent.has_value(), *environment);
  auto remote = prepare_remote_side(*state, v->target, remote_spec);
  if (!remote) {
    // A retry with the same key resumes the session unless the target cannot be reached at
    // all with what it was given.
    if (remote.error().as<SshError::SsoExpired>() || remote.error().as<SshError::InvalidAlias>()) {
      abort_entry(*state, req.scope, key);
    }
    return std::unexpected(remote.error().to_structured());
  }
  // A launch is tmux-backed exactly when the remote side reported a tmux session name.
  const bool tmux_backed = remote->tmux_session.has_value();

  ChildInputs inputs{
      v->target.target,        v->session_id, state->home(), req.cwd,    req.parent,
      *std::move(environment), account,       agent,         req.prompt, std::nullopt};
  inputs.ssh = &state->ssh();
  inputs.staged_path = remote->staged_path;
  // Failures from here on remove the staged script so nothing is left behind on the target.
  auto spec = build_session_environment(inputs);
  if (!spec) {
    remove_staged_script(v->target, remote->staged_path);
    return std::unexpected(spec.error());
  }

  // Each spawn gets a new token; the commit later uses it to tell this handle from any later one
  // under the same id.
  uint64_t token = state->next_pty_token();
  const bool local_target = is_local(v->target.id);
  auto sink = std::make_shared<DaemonPtySink>(state, agent.has_value(), tmux_backed, local_target);
  auto spawned = PtyHandle::spawn(v->session_id, token, *spec, !tmux_backed, sink);
  if (!spawned) {
    remove_staged_script(v->target, remote->staged_path);
    // A tmux-backed spawn failure keeps the entry, matching the resume rule for remote failures
    // above.
    if (!tmux_backed) abort_entry(*state, req.scope, key);
    return std::unexpected(make_error(ErrorCode::io, pty_error_text(spawned.error()), true));
  }
  auto handle = std::make_shared<PtyHandle>(*std::move(spawned));

  SessionSummary summary;
  summary.id = v->session_id;
  summary.title = title;
  summary.folder_id = v->folder_id;
  summary.parent_session_id = req.parent;
  summary.target_id = v->target.id;
  summary.cwd = req.cwd;
  summary.compute_account_alias = compute;
  if (v->model_account) {
    summary.model_account_alias = v->model_account->alias;
    summary.kind = session_kind::Agent{*agent, v->model_account->id};
  } else {
    summary.kind = session_kind::Shell{};
  }
  summary.lifecycle = session_lifecycle::Running{};
  summary.attention = AttentionState::running;
  summary.tmux_session = remote->tmux_session;
  summary.created_at_ms = db::now_unix_ms();

  std::optional<IdempotencyCommit> commit;
  // The commit stores the session answer with the key, which is what a replay of this key returns.
  if (key) commit = IdempotencyCommit{req.scope, *key, response_data::Session{summary}};
  if (auto committed = commit_launched_session(*state, summary, handle, token, commit, tmux_backed,
                                               local_target);
      !committed) {
    if (!tmux_backed) abort_entry(*state, req.scope, key);
    return std::unexpected(committed.error());
  }
  return response_data::Session{std::move(summary)};
}

// Four outcomes: no key gives an empty entry; a replay gives the stored answer; a pending entry
// adopts the earlier session id and answers with its row when one exists, else an empty entry; a
// new entry is marked inserted.
std::expected<LaunchEntry, StructuredError> open_launch_entry(
    DaemonDb& db, std::string_view scope, const std::optional<IdempotencyKey>& key,
    std::string_view request_hash, SessionId& session_id) {
  if (!key) return LaunchEntry{};
  auto begun = idempotency::begin_idempotent(db, scope, *key, request_hash, session_id.str());
  if (!begun) return std::unexpected(begun.error());
  if (auto* replay = std::get_if<idempotency_begin::Replay>(&*begun)) {
    return LaunchEntry{replay->response, false};
  }
  if (auto* open = std::get_if<idempotency_begin::Pending>(&*begun)) {
    // An id that fails to parse leaves the freshly generated id in place.
    if (auto earlier = SessionId::parse(open->resource_id)) session_id = *earlier;
    auto existing = db.get_session(session_id);
    if (existing && *existing) return LaunchEntry{response_data::Session{**existing}, false};
    return LaunchEntry{};
  }
  return LaunchEntry{std::nullopt, true};
}

std::expected<void, StructuredError> commit_launched_session(
    DaemonState& state, const SessionSummary& summary, const std::shared_ptr<PtyHandle>& handle,
    uint64_t token, const std::optional<IdempotencyCommit>& commit, bool tmux_backed,
    bool local_target) {
  {
    // The handle enters the PTY map before the row is committed.
    auto ptys = state.lock_ptys();
    (*ptys)[summary.id] = handle;
  }
  DbResult<int64_t> seq = [&] {
    auto db = state.lock_db();
    return db->commit_session_with_event(summary, commit);
  }();
  if (!seq) {
    {
      auto ptys = state.lock_ptys();
      auto live = ptys->find(summary.id);
      // Only this handle is removed; an entry already replaced under the same id is left alone.
      if (live != ptys->end() && live->second == handle) ptys->erase(live);
    }
    // With no row committed, the spawned child is reaped instead of being left running.
    reap_child(handle->child_slot());
    return std::unexpected(seq.error().to_structured());
  }
  // The committed event's sequence is used for the published frame.
  state.publish_event(EventFrame{*seq, DaemonEvent(summary)});

  // The child may have ended before its row existed; its exit report was dropped then.
  std::optional<int32_t> early_exit;
  {
    auto ptys = state.lock_ptys();
    auto live = ptys->find(summary.id);
    // The token check makes sure the entry still holds this spawn's handle before its exit code is
    // read.
    if (live != ptys->end() && live->second->token() == token) {
      early_exit = live->second->exit_code();
    }
  }
  // An exit that happened before the row existed is applied now, with the same tmux and local
  // flags the sink was given.
  if (early_exit) state.apply_session_exit(summary.id, tmux_backed, local_target, *early_exit);
  return {};
}

}  // namespace wexl
