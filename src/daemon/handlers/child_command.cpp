/*
 * Builds what a session's child process runs. resolve_session_environment gathers the enabled
 * shared variables whose scope fits the launch kind, then, for agents, the model account's key
 * variable, and then the account's profile binding. build_session_environment turns that into a
 * PtySpawnSpec. On this machine that is the program itself with WEXL_ variables and a profile
 * directory. For a remote target it is an ssh or connector attach command with only the PATH
 * environment. remote_launch_spec copies the resolved environment into the spec used for the far
 * side.
 */
#include "daemon/handlers/child_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "daemon/store/accounts.h"
#include "proto/text.h"
#include "proto/utf8.h"
#include "ssh/stage.h"
#include "ssh/tmux.h"

namespace wexl {
namespace {

bool scope_fits(EnvScope scope, LaunchKind kind) {
  switch (scope) {
    case EnvScope::all_sessions:
      return true;
    case EnvScope::agents_only:
      return kind == LaunchKind::agent;
    case EnvScope::shells_only:
      return kind == LaunchKind::shell;
  }
  // Reached only for a scope value outside the enumerators; such a variable is left out.
  return false;
}

std::optional<std::string> own_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An empty value counts as unset.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// The program and arguments of a child on this machine.
std::pair<std::string, std::vector<std::string>> local_command_line(const ChildInputs& in) {
  // A shell command wins over an agent and runs through /bin/sh -c.
  if (in.shell_command) return {"/bin/sh", {"-c", *in.shell_command}};
  if (!in.agent) {
    const char* shell = std::getenv("SHELL");
    // With neither an agent nor a command, the login shell from SHELL runs with -l; a missing or
    // non-UTF-8 SHELL falls back to /bin/zsh.
    std::string program = shell && is_valid_utf8(shell) ? shell : "/bin/zsh";
    return {program, {"-l"}};
  }
  std::string name(agent_program(*in.agent));
  auto found = accounts::find_binary_on_path(name);
  std::vector<std::string> args;
  // The prompt follows `--` so a prompt beginning with a dash is not read as an option; an empty
  // prompt passes no arguments.
  if (in.prompt && !in.prompt->empty()) args = {"--", *in.prompt};
  // If the binary is not found on PATH, the bare name is used.
  return {found ? found->string() : name, std::move(args)};
}

// The local end of a remote session starts in the daemon's home: the session's own directory
// applies on the far side.
std::string attach_cwd() {
  const char* home = std::getenv("HOME");
  // HOME is used only when it is non-empty, valid UTF-8 and an existing directory; otherwise /tmp.
  if (home && *home && is_valid_utf8(home) && is_directory(home)) return home;
  return "/tmp";
}

std::expected<PtySpawnSpec, StructuredError> remote_child(const ChildInputs& in) {
  PtySpawnSpec spec;
  spec.env = accounts::augmented_path_env();
  spec.cwd = attach_cwd();
  spec.cols = in.cols;
  spec.rows = in.rows;
  if (const auto* ssh = std::get_if<target_kind::Ssh>(&in.target)) {
    if (!in.ssh) {
      return std::unexpected(
          make_error(ErrorCode::io, "no SSH transport for the session's attach command", true));
    }
    auto args = ssh::tmux::attach_ssh_args(*in.ssh, ssh->ssh_alias, in.session_id.str());
    if (!args) return std::unexpected(args.error().to_structured());
    spec.program = in.ssh->ssh_binary();
    spec.args = *std::move(args);
    return spec;
  }
  // Reaching here, the target is neither local nor SSH, and std::get takes it as a Command target.
  const auto& command = std::get<target_kind::Command>(in.target);
  if (!in.staged_path) {
    return std::unexpected(
        make_error(ErrorCode::io, "missing staged script path for command target attach", true));
  }
  // The connector's attach command is combined with the staged script path and run by /bin/sh -c.
  auto attach = ssh::tmux::build_command_attach_shell(command.attach_cmd, *in.staged_path);
  if (!attach) return std::unexpected(attach.error().to_structured());
  spec.program = "/bin/sh";
  spec.args = {"-c", *std::move(attach)};
  return spec;
}

}  // namespace

RemoteLaunchSpec remote_launch_spec(const SessionId& session_id, const std::string& cwd,
                                    std::optional<AgentCli> agent,
                                    const std::optional<std::string>& prompt,
                                    const std::optional<std::string>& command, bool scrub,
                                    const SessionEnvironment& environment) {
  RemoteLaunchSpec spec;
  spec.session_id = session_id;
  spec.cwd = cwd;
  spec.agent = agent;
  spec.prompt = prompt;
  spec.command = command;
  spec.env = environment.env;
  if (environment.profile) {
    spec.profile_env = std::string(environment.profile->variable);
    spec.profile_dir = environment.profile->relative_dir;
  }
  spec.scrub_agent_env = scrub;
  return spec;
}

std::expected<SessionEnvironment, StructuredError> resolve_session_environment(
    const std::vector<SharedEnvVar>& shared, LaunchKind kind, const AccountSummary* model_account,
    const EnvSecretStore& secrets) {
  SessionEnvironment out;
  for (const auto& var : shared) {
    if (!var.enabled || !scope_fits(var.scope, kind)) continue;
    // A variable whose value cannot be resolved is skipped rather than failing the launch.
    auto value = env_store::resolve_value(var.source == EnvSource::keyring_file, var.name, secrets);
    if (value) out.env.emplace_back(var.name, *std::move(value));
  }
  // Only agent launches add the account's key variable; shells never get it here.
  if (kind == LaunchKind::agent && model_account && model_account->auth_env) {
    auto name = validate_env_var_name(*model_account->auth_env);
    if (!name) return std::unexpected(name.error());
    std::optional<std::string> value;
    // The value comes first from the last shared variable with that name, then from a non-empty
    // stored secret, then from the daemon's own environment.
    for (const auto& [n, v] : out.env) {
      if (n == *name) value = v;
    }
    if (!value && secrets.has_non_empty(*name)) value = secrets.get(*name);
    if (!value) value = own_env(*name);
    if (!value) {
      return std::unexpected(make_error(
          ErrorCode::sso_expired,
          fmt::format("account '{}' requires environment variable '{}', which is not set",
                      text::excerpt(model_account->alias), text::excerpt(*name)),
          false,
          fmt::format("Set it in Settings -> Environment or run: printf '%s' \"$VAL\" | wexl env "
                      "set {}",
                      text::excerpt(*name))));
    }
    // Erasing before appending leaves exactly one entry for the name, placed last.
    std::erase_if(out.env, [&](const auto& pair) { return pair.first == *name; });
    out.env.emplace_back(*name, *std::move(value));
  }
  // The profile binding is taken for any model account, whether the launch is an agent or a shell.
  if (model_account) out.profile = portable_profile_binding(*model_account);
  return out;
}

std::expected<PtySpawnSpec, StructuredError> build_session_environment(const ChildInputs& in) {
  if (!std::holds_alternative<target_kind::Local>(in.target)) return remote_child(in);
  PtySpawnSpec spec;
  // Agent variables are scrubbed for agents, and for shell commands run under a model account or
  // an AWS account; a plain login shell keeps them.
  bool scrub = in.agent.has_value() || (in.shell_command && in.model_account &&
                                        (in.model_account->kind == AccountKind::model ||
                                         in.model_account->provider == AccountProvider::aws));
  if (scrub) spec.env_remove = ssh::tmux::collect_agent_scrub_vars();
  spec.env = accounts::augmented_path_env();
  spec.env.emplace_back("WEXL_SESSION_ID", in.session_id.str());
  spec.env.emplace_back("WEXL_HOME", in.state_dir.string());
  spec.env.emplace_back("WEXL_PROJECT_CWD", in.cwd);
  spec.env.emplace_back("WEXL_SWARM_HINT", std::string(kSwarmHint));
  if (in.parent) spec.env.emplace_back("WEXL_PARENT_SESSION_ID", in.parent->str());
  for (const auto& pair : in.environment.env) spec.env.push_back(pair);
  if (in.environment.profile) {
    // The binding's variable points at a directory under state_dir/profiles given by
    // ensure_local_profile_dir; an error there fails the launch.
    auto dir = accounts::ensure_local_profile_dir(in.state_dir / "profiles",
                                                  in.environment.profile->relative_dir);
    if (!dir) return std::unexpected(dir.error());
    spec.env.emplace_back(std::string(in.environment.profile->variable), dir->string());
  } else if (in.model_account && in.model_account->detail &&
             is_directory(*in.model_account->detail)) {
    if (in.model_account->provider == AccountProvider::codex) {
      spec.env.emplace_back("CODEX_HOME", *in.model_account->detail);
    } else if (in.model_account->provider == AccountProvider::claude) {
      spec.env.emplace_back("CLAUDE_CONFIG_DIR", *in.model_account->detail);
    }
  }
  std::tie(spec.program, spec.args) = local_command_line(in);
  spec.cwd = in.cwd;
  spec.cols = in.cols;
  spec.rows = in.rows;
  return spec;
}

}  // namespace wexl
