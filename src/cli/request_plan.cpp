/*
 * Maps each parsed command to the request it sends to the daemon, or to an empty plan for commands
 * that run in this process. plan_request visits Commands with Planner, which hands each command
 * group to a helper that visits that group's subcommand variant and builds the matching request
 * record. send packages a request with an optional idempotency key, while local returns success
 * with no plan. Local paths are made absolute against this process's working directory, but only
 * when the target names this machine. The only error raised here is folder new given neither a
 * name nor a cwd; the *_of functions translate argument enums into protocol enums.
 */
#include "cli/request_plan.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "proto/text.h"

namespace wexl::cli {
namespace {

using Plan = std::expected<std::optional<RequestPlan>, StructuredError>;

// tree is false for every plan built here, and only session ls builds its plan directly to set it;
// the key defaults to absent, which is how read-only requests send none.
Plan send(Request request, const OptKey& key = std::nullopt) {
  return RequestPlan{std::move(request), key, false};
}

// A success holding an empty optional, distinct from an error; the caller runs the command itself.
Plan local() { return std::optional<RequestPlan>(); }

// Joins the words with single spaces and does not trim them; {"hi","there"} gives "hi there", and
// an empty vector gives an empty text.
std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

// Whether `target` names this machine: none given, `hst_local` or `local`.
bool is_this_machine(const OptText& target) {
  if (!target) return true;
  // Trimmed first, so "  Local " becomes "Local" and matches, because the "local" check lowers
  // each character; "hst_local" must match exactly.
  std::string_view name = text::trim(*target);
  if (name.empty() || name == "hst_local") return true;
  if (name.size() != 5) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != "local"[i]) return false;
  }
  return true;
}

// A relative path on this machine, made absolute against the command's own working directory:
// the daemon runs in "/", so it would read "." as "/". "~" and "~/…" keep their meaning (the
// daemon expands them); remote paths stay as given, relative to the remote home.
std::string absolute_here(const std::string& path) {
  // An empty, absolute or "~" path is returned untouched, and so is any path when the working
  // directory cannot be read.
  if (path.empty() || path.front() == '/' || path.front() == '~') return path;
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  if (error) return path;
  // From /home/u/proj, "../x/" becomes /home/u/x/ after normalising, and the loop then strips it
  // to /home/u/x; a lone "/" is kept.
  std::string joined = (here / path).lexically_normal().string();
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  return joined;
}

OptText absolute_here(const OptText& path, const OptText& target) {
  // An absent path stays absent, and a path for another machine is sent exactly as typed.
  if (!path || !is_this_machine(target)) return path;
  return absolute_here(*path);
}

// A clearing flag sends an empty text, which the daemon reads as "clear".
OptText or_cleared(const OptText& value, bool clear) { return clear ? OptText("") : value; }

std::optional<std::string> inbox_session(const OptText& option) {
  // An explicit --session wins, then WEXL_SESSION_ID; an unset or malformed variable leaves no
  // session.
  if (option) return option;
  if (auto id = session_id_from_env()) return id->str();
  return std::nullopt;
}

// Any host subcommand not named in an earlier branch becomes HostShow. Listing, probe and show
// carry no idempotency key.
Plan host(const HostCommand& command) {
  return std::visit(
      [](const auto& c) -> Plan {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, HostLs>) {
          return send(request::HostList{});
        } else if constexpr (std::is_same_v<T, HostAdd>) {
          request::HostAdd r;
          r.alias = c.alias;
          r.display_name = c.name;
          // The preset is only set when one was given; otherwise the request keeps its own
          // default.
          if (c.preset) r.preset = preset_of(*c.preset);
          r.target_arg = c.target_arg;
          r.exec_cmd = c.exec_cmd;
          r.attach_cmd = c.attach_cmd;
          r.provision_cmd = c.provision_cmd;
          r.teardown_cmd = c.teardown_cmd;
          r.compute_account_alias = c.compute_account;
          r.default_cwd = c.default_cwd;
          return send(r, c.idempotency_key);
        } else if constexpr (std::is_same_v<T, HostConfig>) {
          request::HostConfigure r;
          r.selector = c.selector;
          r.display_name = c.name;
          r.exec_cmd = c.exec_cmd;
          r.attach_cmd = c.attach_cmd;
          // A clearing flag overrides a value given with it: --teardown-cmd x together with its
          // clear flag sends the empty text.
          r.provision_cmd = or_cleared(c.provision_cmd, c.clear_provision_cmd);
          r.teardown_cmd = or_cleared(c.teardown_cmd, c.clear_teardown_cmd);
          r.compute_account_alias = or_cleared(c.compute_account, c.clear_compute_account);
          r.default_cwd = or_cleared(c.default_cwd, c.clear_default_cwd);
          return send(r, c.idempotency_key);
        } else if constexpr (std::is_same_v<T, HostProbe>) {
          return send(request::HostProbe{c.selector});
        } else if constexpr (std::is_same_v<T, HostUp>) {
          return send(request::HostProvision{c.selector}, c.idempotency_key);
        } else if constexpr (std::is_same_v<T, HostDown>) {
          return send(request::HostTeardown{c.selector}, c.idempotency_key);
        } else if constexpr (std::is_same_v<T, HostRm>) {
          return send(request::HostRemove{c.selector}, c.idempotency_key);
        } else {
          return send(request::HostShow{c.selector});
        }
      },
      command);
}

Plan account(const AccountCommand& command) {
  return std::visit(
      [](const auto& c) -> Plan {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, AccountLs>) {
          request::AccountList r;
          if (c.kind) r.kind = kind_of(*c.kind);
          return send(r);
        } else if constexpr (std::is_same_v<T, AccountAdd>) {
          return send(request::AccountAdd{kind_of(c.kind), provider_of(c.provider), c.alias,
                                          c.detail, c.login_cmd, c.auth_env},
                      c.idempotency_key);
        } else if constexpr (std::is_same_v<T, AccountConfig>) {
          // The fourth member of AccountConfigure is always sent empty from here.
          return send(
              request::AccountConfigure{c.selector, or_cleared(c.login_cmd, c.clear_login_cmd),
                                        or_cleared(c.auth_env, c.clear_auth_env), std::nullopt},
              c.idempotency_key);
        } else if constexpr (std::is_same_v<T, AccountRm>) {
          return send(request::AccountRemove{c.selector}, c.idempotency_key);
        } else {
          // Login without --session runs in this process; with it, cwd is made absolute only when
          // the target is this machine.
          if (!c.session) return local();
          return send(
              request::AccountLoginSession{c.alias, c.target, absolute_here(c.cwd, c.target)},
              c.idempotency_key);
        }
      },
      command);
}

Plan env(const EnvCommand& command) {
  return std::visit(
      [](const auto& c) -> Plan {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, EnvLs>) {
          return send(request::EnvList{});
        } else if constexpr (std::is_same_v<T, EnvShare>) {
          // enabled is sent as the inverse of the disable flag, so sharing enables by default.
          return send(request::EnvShare{c.name, scope_of(c.scope), !c.disable}, c.idempotency_key);
        } else if constexpr (std::is_same_v<T, EnvSet>) {
          return local();
        } else if constexpr (std::is_same_v<T, EnvUpdate>) {
          request::EnvUpdate r;
          r.name = c.name;
          if (c.scope) r.scope = scope_of(*c.scope);
          // If both flags are given, disable wins because it is assigned last; with neither,
          // enabled stays unset.
          if (c.enable) r.enabled = true;
          if (c.disable) r.enabled = false;
          return send(r, c.idempotency_key);
        } else {
          return send(request::EnvRemove{c.name}, c.idempotency_key);
        }
      },
      command);
}

Plan folder(const FolderCommand& command) {
  return std::visit(
      [](const auto& c) -> Plan {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, FolderLs>) {
          return send(request::FolderList{});
        } else if constexpr (std::is_same_v<T, FolderNew>) {
          // Both checks trim, so --name "  " without --cwd fails with invalid_argument before any
          // connection, although the untrimmed values are what get sent.
          bool named = c.name && !text::trim(*c.name).empty();
          bool located = c.cwd && !text::trim(*c.cwd).empty();
          if (!named && !located) {
            return std::unexpected(make_error(ErrorCode::invalid_argument,
                                              "pass at least one of --name or --cwd", false));
          }
          return send(request::FolderCreate{c.name, c.target, absolute_here(c.cwd, c.target)},
                      c.idempotency_key);
        } else {
          return send(request::FolderRemove{c.selector}, c.idempotency_key);
        }
      },
      command);
}

Plan session(const SessionCommand& command) {
  return std::visit(
      [](const auto& c) -> Plan {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, SessionLs>) {
          return RequestPlan{request::SessionList{}, std::nullopt, c.tree};
        } else if constexpr (std::is_same_v<T, SessionShow>) {
          return send(request::SessionShow{c.session_id});
        } else if constexpr (std::is_same_v<T, SessionAttach>) {
          // Attach always sends the fixed sizes 120 and 36; this code does not read the caller's
          // terminal.
          return send(request::SessionAttach{c.session_id, 120, 36});
        } else if constexpr (std::is_same_v<T, SessionDetach>) {
          return send(request::SessionDetach{c.session_id}, c.idempotency_key);
        } else if constexpr (std::is_same_v<T, SessionClose>) {
          return send(request::SessionClose{c.session_id}, c.idempotency_key);
        } else if constexpr (std::is_same_v<T, SessionWrite>) {
          return local();
        } else {
          return send(request::SessionResize{c.session_id, c.cols, c.rows});
        }
      },
      command);
}

Plan pane(const PaneCommand& command) {
  return std::visit(
      [](const auto& c) -> Plan {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, PaneFocus>) {
          return send(request::PaneFocus{c.session_id});
        } else if constexpr (std::is_same_v<T, PaneSplit>) {
          // The agent flag is sent inverted as the third member.
          return send(request::PaneSplit{c.session_id, direction_of(c.direction), !c.agent});
        } else {
          request::PaneSettings r;
          // open is the inverse of --close, and tab is only set when one was given.
          r.open = !c.close;
          if (c.tab) r.tab = tab_of(*c.tab);
          return send(r);
        }
      },
      command);
}

// Shared by mail send and tell, so both build identical requests. A missing --from falls back to
// WEXL_SESSION_ID and may stay absent, and the body words are joined with single spaces.
Plan mail_send(const std::string& to, const std::vector<std::string>& body,
               const std::optional<SessionId>& from, bool inject, const OptKey& key) {
  return send(request::MailSend{from ? from : session_id_from_env(), to, join_words(body), inject},
              key);
}

Plan mail(const MailCommand& command) {
  return std::visit(
      [](const auto& c) -> Plan {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, MailSend>) {
          return mail_send(c.to, c.body, c.from, c.inject, c.idempotency_key);
        } else if constexpr (std::is_same_v<T, MailInbox>) {
          // Lists unread messages only unless --all is given, and passes the ack flag through as
          // given.
          return send(request::MailList{inbox_session(c.session), !c.all, c.ack});
        } else {
          return send(request::MailAck{c.message_id, inbox_session(c.session)});
        }
      },
      command);
}

// Holds one overload per Commands alternative; the app, daemon, skill and bench commands stay
// local.
struct Planner {
  Plan operator()(const AppCommand&) const { return local(); }
  Plan operator()(const DaemonCommand&) const { return local(); }
  Plan operator()(const HostCommand& c) const { return host(c); }
  Plan operator()(const FsCommand& c) const {
    // Assumes the fs group holds only FsLs, since std::get throws std::bad_variant_access for any
    // other alternative. where.path is always a string, so the optional returned by absolute_here
    // is always set.
    FsLocation where = split_fs_location(std::get<FsLs>(c).location);
    return send(request::FsList{where.target, *absolute_here(where.path, where.target)});
  }
  Plan operator()(const AccountCommand& c) const { return account(c); }
  Plan operator()(const EnvCommand& c) const { return env(c); }
  Plan operator()(const FolderCommand& c) const { return folder(c); }
  Plan operator()(const AgentCommand& command) const {
    const auto& c = std::get<AgentNew>(command);
    return send(request::AgentNew{c.target, *absolute_here(c.cwd, c.target), c.model_account,
                                  c.compute_account, c.folder, c.parent, c.title, c.prompt},
                c.idempotency_key);
  }
  Plan operator()(const TermCommand& command) const {
    const auto& c = std::get<TermNew>(command);
    return send(request::TermNew{c.target, *absolute_here(c.cwd, c.target), c.compute_account,
                                 c.folder, c.parent, c.title},
                c.idempotency_key);
  }
  Plan operator()(const SessionCommand& c) const { return session(c); }
  Plan operator()(const ReadCommand& c) const {
    return send(request::SessionRead{c.session_id, c.tail, c.ack});
  }
  Plan operator()(const EventCommand& c) const {
    return send(request::SessionEvent{c.session_id, attention_of(c.state)}, c.idempotency_key);
  }
  Plan operator()(const PaneCommand& c) const { return pane(c); }
  Plan operator()(const MailCommand& c) const { return mail(c); }
  Plan operator()(const TellCommand& c) const {
    return mail_send(c.to, c.body, c.from, c.inject, c.idempotency_key);
  }
  // Unlike mail inbox, this marks messages read only when a session was resolved and --keep-unread
  // was not given, so with no session nothing is acked.
  Plan operator()(const InboxCommand& c) const {
    auto session = inbox_session(c.session);
    bool ack = session ? !c.keep_unread : false;
    return send(request::MailList{session, !c.all, ack});
  }
  Plan operator()(const SkillCommand&) const { return local(); }
  Plan operator()(const BenchCommand&) const { return local(); }
};

}  // namespace

Plan plan_request(const Commands& command) { return std::visit(Planner{}, command); }

// The value is trimmed before parsing, so " id " parses like "id"; an unset or unparsable variable
// gives nullopt.
std::optional<SessionId> session_id_from_env() {
  const char* value = std::getenv("WEXL_SESSION_ID");
  if (!value) return std::nullopt;
  auto id = SessionId::parse(text::trim(value));
  if (!id) return std::nullopt;
  return *id;
}

FsLocation split_fs_location(std::string_view location) {
  // A leading '.', '/' or '~' always means a local path, even with a colon inside, so "./a:b"
  // stays local.
  if (!location.empty() && (location[0] == '.' || location[0] == '/' || location[0] == '~')) {
    return {"hst_local", std::string(location)};
  }
  // The search starts at index 1, so a leading colon is never a separator. "box:/srv" splits into
  // "box" and "/srv", while "box:" with nothing after stays whole as a local path.
  size_t colon = location.find(':', 1);
  if (colon != std::string_view::npos && colon + 1 < location.size()) {
    return {std::string(location.substr(0, colon)), std::string(location.substr(colon + 1))};
  }
  return {"hst_local", std::string(location)};
}

// custom, and any value outside the listed cases, fall through to TargetPreset::custom.
TargetPreset preset_of(HostPresetArg preset) {
  switch (preset) {
    case HostPresetArg::ssh:
      return TargetPreset::ssh;
    case HostPresetArg::aws:
      return TargetPreset::aws;
    case HostPresetArg::plim:
      return TargetPreset::plim;
    case HostPresetArg::docker:
      return TargetPreset::docker;
    case HostPresetArg::k8s:
      return TargetPreset::kubernetes;
    case HostPresetArg::orbstack:
      return TargetPreset::orb_stack;
    case HostPresetArg::custom:
      break;
  }
  return TargetPreset::custom;
}

// Any kind other than compute maps to model.
AccountKind kind_of(AccountKindArg kind) {
  return kind == AccountKindArg::compute ? AccountKind::compute : AccountKind::model;
}

// antigravity, and any value outside the listed cases, fall through to antigravity.
AccountProvider provider_of(AccountProviderArg provider) {
  switch (provider) {
    case AccountProviderArg::aws:
      return AccountProvider::aws;
    case AccountProviderArg::ssh:
      return AccountProvider::ssh;
    case AccountProviderArg::plim:
      return AccountProvider::plim;
    case AccountProviderArg::claude:
      return AccountProvider::claude;
    case AccountProviderArg::codex:
      return AccountProvider::codex;
    case AccountProviderArg::antigravity:
      break;
  }
  return AccountProvider::antigravity;
}

// shells, and any value outside the listed cases, map to shells_only.
EnvScope scope_of(EnvScopeArg scope) {
  switch (scope) {
    case EnvScopeArg::all:
      return EnvScope::all_sessions;
    case EnvScopeArg::agents:
      return EnvScope::agents_only;
    case EnvScopeArg::shells:
      break;
  }
  return EnvScope::shells_only;
}

// turn_done maps to unread_result, which the session list marks with a check; needs_input is the
// fall-through result.
AttentionState attention_of(EventStateArg state) {
  switch (state) {
    case EventStateArg::idle:
      return AttentionState::idle;
    case EventStateArg::running:
      return AttentionState::running;
    case EventStateArg::turn_done:
      return AttentionState::unread_result;
    case EventStateArg::needs_input:
      break;
  }
  return AttentionState::needs_input;
}

// Any direction other than right maps to down.
SplitDirection direction_of(SplitDirectionArg direction) {
  return direction == SplitDirectionArg::right ? SplitDirection::right : SplitDirection::down;
}

// general, and any value outside the listed cases, fall through to SettingsTab::general.
SettingsTab tab_of(SettingsTabArg tab) {
  switch (tab) {
    case SettingsTabArg::accounts:
      return SettingsTab::accounts;
    case SettingsTabArg::targets:
      return SettingsTab::targets;
    case SettingsTabArg::environment:
      return SettingsTab::environment;
    case SettingsTabArg::general:
      break;
  }
  return SettingsTab::general;
}

}  // namespace wexl::cli
