/*
 * Runs account logins as child processes and waits for each. Both entry points check their input
 * and, when asked, that standard input is a terminal. They then build the child's environment from
 * the daemon's own, with the search path added and provider variables removed or set. A failed
 * start becomes an io error, and any end other than exit status 0 becomes sso_expired with the
 * wait status in words.
 */
#include "daemon/store/account_login.h"

#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "daemon/store/accounts.h"
#include "daemon/sys/process_signals.h"
#include "proto/text.h"
#include "proto/utf8.h"
#include "ssh/tmux.h"

extern char** environ;

namespace wexl::accounts {

namespace {

// The caller's environment as an ordered map, changed by the login's rules.
using Environment = std::map<std::string, std::string>;

Environment current_environment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    // The split is at the first '=', so 'A=b=c' gives A the value 'b=c'. A repeated name keeps its
    // first value, since emplace does not overwrite.
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return env;
}

void remove_aws_variables(Environment& env) {
  std::erase_if(env, [](const auto& item) {
    const std::string& name = item.first;
    // Example: AWS_PROFILE and AWS_REGION are removed, while aws_profile and AWSX are kept, and so
    // is a name that is not valid UTF-8.
    return is_valid_utf8(name) && name.size() > 3 && name.starts_with("AWS_");
  });
}

void set_search_path(Environment& env) {
  for (auto& [name, value] : augmented_path_env()) env[name] = value;
}

struct Spawned {
  int status = 0;
};

// Starts `argv` with `env`, standard output sent to standard error, in `cwd` when given, and
// waits for it. An error is the system's text of why it could not start.
std::expected<Spawned, std::string> spawn_and_wait(const std::vector<std::string>& argv,
                                                   const Environment& env,
                                                   const std::optional<std::filesystem::path>& cwd,
                                                   bool search) {
  // env_text and args own the strings that envp and argp point into, so they must outlive the
  // spawn call.
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes a copy of standard error.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  reset_signals_on_spawn(attr);
  pid_t pid = 0;
  int rc = search ? ::posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data())
                  : ::posix_spawn(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number rather than setting errno, so rc is what strerror gets.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  int status = 0;
  // The wait is retried on EINTR so a signal during it does not lose the child; any other failure
  // reports errno.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  }
  return Spawned{status};
}

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

bool names_directory(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string signal_name(int sig) {
#ifdef __GLIBC__
  // sigabbrev_np gives the name without its prefix, or null for an unknown number. Elsewhere every
  // signal is 'unknown signal'.
  if (const char* abbrev = ::sigabbrev_np(sig)) return std::string("SIG") + abbrev;
#endif
  return "unknown signal";
}

}  // namespace

// Example: exit(2) gives 'exit status: 2', and a segfault with a core gives 'signal: 11 (SIGSEGV)
// (core dumped)' on glibc.
std::string exit_status_text(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    std::string text = fmt::format("signal: {} ({})", sig, signal_name(sig));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return text;
  }
  return fmt::format("unrecognized wait status: {}", status);
}

std::expected<void, StructuredError> run_aws_sso_login(std::string_view profile,
                                                       bool require_terminal) {
  if (!is_valid_aws_profile(profile)) {
    return std::unexpected(
        make_error(ErrorCode::invalid_argument,
                   fmt::format("invalid AWS profile name '{}'", text::excerpt(profile)), false));
  }
  // This is checked before anything is spawned, so a caller without a terminal gets sso_expired
  // with a hint instead of a login that cannot prompt.
  if (require_terminal && !stdin_is_terminal()) {
    return std::unexpected(make_error(
        ErrorCode::sso_expired,
        fmt::format("interactive terminal required for AWS SSO login ('{}')",
                    text::excerpt(profile)),
        false,
        fmt::format("Run in a terminal: aws sso login --profile {}", text::excerpt(profile))));
  }
  // A found aws is spawned by its path. Otherwise the bare name is searched for, since search is
  // !found.
  auto found = find_binary_on_path("aws");
  std::string program = found ? found->string() : std::string("aws");
  Environment env = current_environment();
  set_search_path(env);
  remove_aws_variables(env);
  auto ran = spawn_and_wait({program, "sso", "login", "--profile", std::string(profile)}, env,
                            std::nullopt, !found);
  if (!ran) return std::unexpected(make_error(ErrorCode::io, ran.error(), true));
  if (!WIFEXITED(ran->status) || WEXITSTATUS(ran->status) != 0) {
    return std::unexpected(
        make_error(ErrorCode::sso_expired,
                   fmt::format("aws sso login --profile {} exited with status {}",
                               text::excerpt(profile), exit_status_text(ran->status)),
                   false));
  }
  return {};
}

std::expected<void, StructuredError> run_interactive_login_command(
    const AccountSummary& account, const std::filesystem::path& profiles_dir,
    const std::optional<std::filesystem::path>& cwd, bool require_terminal) {
  // A configured command counts only when it is not blank after trimming. Otherwise
  // default_login_command is tried, and without either the login is an invalid_argument error.
  std::optional<std::string> command;
  if (account.login_cmd) {
    std::string_view trimmed = text::trim(*account.login_cmd);
    if (!trimmed.empty()) command = std::string(trimmed);
  }
  if (!command) command = default_login_command(account);
  if (!command) {
    return std::unexpected(make_error(
        ErrorCode::invalid_argument,
        fmt::format("account '{}' has no interactive login command configured",
                    text::excerpt(account.alias)),
        false,
        fmt::format("Configure one via: wexl account config {} --login-cmd \"<command>\"",
                    text::excerpt(account.alias))));
  }
  if (require_terminal && !stdin_is_terminal()) {
    return std::unexpected(make_error(
        ErrorCode::sso_expired,
        fmt::format("interactive terminal required to log in to '{}'",
                    text::excerpt(account.alias)),
        false,
        fmt::format(
            "Run in a terminal: wexl account login {} (or pass --session to open a login tab)",
            text::excerpt(account.alias))));
  }
  Environment env = current_environment();
  set_search_path(env);
  // A model account loses the agent scrub variables, and an AWS account that is not a model
  // account loses its AWS_ variables. Others keep the whole environment.
  if (account.kind == AccountKind::model) {
    for (const auto& name : ssh::tmux::collect_agent_scrub_vars()) env.erase(name);
  } else if (account.provider == AccountProvider::aws) {
    remove_aws_variables(env);
  }
  // A portable profile binding wins: its directory is made ready under profiles_dir and exported
  // in the binding's variable, and a failure there ends the login. Only without a binding is
  // account.detail used, and only when it names a directory.
  if (auto binding = portable_profile_binding(account)) {
    auto dir = ensure_local_profile_dir(profiles_dir, binding->relative_dir);
    if (!dir) return std::unexpected(dir.error());
    env[std::string(binding->variable)] = dir->string();
  } else if (account.detail && names_directory(*account.detail)) {
    if (account.provider == AccountProvider::claude) env["CLAUDE_CONFIG_DIR"] = *account.detail;
    if (account.provider == AccountProvider::codex) env["CODEX_HOME"] = *account.detail;
  }
  std::optional<std::filesystem::path> dir;
  // cwd is used only while it names a directory; otherwise the child keeps the daemon's working
  // directory.
  if (cwd && names_directory(*cwd)) dir = cwd;
  // The command runs through /bin/sh -c, so it may hold shell syntax. The absolute path needs no
  // search.
  auto ran = spawn_and_wait({"/bin/sh", "-c", *command}, env, dir, false);
  if (!ran) return std::unexpected(make_error(ErrorCode::io, ran.error(), true));
  if (!WIFEXITED(ran->status) || WEXITSTATUS(ran->status) != 0) {
    return std::unexpected(
        make_error(ErrorCode::sso_expired,
                   fmt::format("login command for '{}' exited with status {}",
                               text::excerpt(account.alias), exit_status_text(ran->status)),
                   false));
  }
  return {};
}

}  // namespace wexl::accounts
