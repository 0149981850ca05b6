/*
 * Carries out an account login: it first resolves the account from the daemon's account list, or
 * makes up an AWS compute account for an "aws:" selector. It then runs the account's login command
 * attached to the caller's terminal, in one of three ways: locally, through ssh with a forced TTY,
 * or through a connector target that first stages the script in a remote temp file and then
 * attaches to it. After a successful login it asks the daemon, if one was reached, to mark the
 * account logged in, then prints JSON or a text line. reach_daemon, find_login_account,
 * remote_login and handle_account_login share one optional DaemonClient, and each of them goes on
 * when it is empty.
 */
#include "cli/account_login.h"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/print.h"
#include "client/client.h"
#include "client/daemon_start.h"
#include "daemon/store/account_login.h"
#include "proto/text.h"
#include "ssh/connector.h"
#include "ssh/launch_script.h"
#include "ssh/search_path.h"
#include "ssh/stage.h"
#include "ssh/text.h"
#include "ssh/transport.h"

extern char** environ;

namespace wexl::cli {
namespace {

// This marker must match the text printed by the final printf of the stage command in
// login_through_connector, because staged_login_path searches the remote output for exactly this
// prefix.
constexpr std::string_view kDirectPrefix = "WEXL_STAGE=DIRECT:";

StructuredError io_error(std::string message) {
  return make_error(ErrorCode::io, std::move(message), true);
}

// Compares ASCII letters without regard to case and all other bytes exactly. For example, "LOCAL"
// equals "local", but non-ASCII letters are never folded.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Runs `argv` attached to this process's terminal and waits for it; the raw wait status or
// the errno of a failed start. `path` replaces PATH when given.
std::expected<int, int> run_attached(const std::vector<std::string>& argv,
                                     const std::optional<std::string>& path) {
  // Copies the whole environment, dropping an existing PATH entry only when a replacement is
  // given, so the child never sees two PATH variables. Example: with path "/a:/b", "PATH=/usr/bin"
  // is skipped and "PATH=/a:/b" is appended.
  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e) {
    if (path && std::string_view(*e).starts_with("PATH=")) continue;
    env_text.emplace_back(*e);
  }
  if (path) env_text.push_back("PATH=" + *path);
  std::vector<char*> envp, args;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawnp takes non-const char pointers, so argv is copied. envp and args point into
  // env_text and owned, so both must stay alive until the spawn returns.
  std::vector<std::string> owned = argv;
  for (auto& a : owned) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp reports failure through its return value, not errno, so rc itself is returned. No
  // file actions are passed, so the child inherits this process's stdin, stdout and stderr, which
  // is what makes the login interactive.
  int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data());
  if (rc != 0) return std::unexpected(rc);
  int status = 0;
  // Retries on EINTR, so a signal during a long interactive login does not abandon the child. Any
  // other waitpid error is returned as its errno.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  return status;
}

// Only a normal exit with code 0 counts as success. A child killed by a signal fails even though
// it never exited with a non-zero code.
bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The daemon, when one runs or can be started; the login goes on without it otherwise.
std::optional<DaemonClient> reach_daemon(const WexlPaths& paths) {
  // Returns nullopt both when the daemon cannot be started and when connecting fails; callers
  // cannot tell the two apart.
  if (!client::ensure_daemon_running(paths)) return std::nullopt;
  auto client = DaemonClient::connect_only(paths);
  if (!client) return std::nullopt;
  (void)client->set_rpc_timeout(std::chrono::seconds(150));
  return *std::move(client);
}

std::expected<AccountSummary, StructuredError> find_login_account(
    std::optional<DaemonClient>& client, const std::string& selector) {
  if (client) {
    // Matches the selector against either the ID or the alias, and the first hit wins. A failed
    // call or another response variant falls through to the fallback below instead of returning an
    // error.
    auto answer = client->call(Request(request::AccountList{}));
    if (answer) {
      if (auto* accounts = std::get_if<response_data::Accounts>(&*answer)) {
        for (const auto& account : accounts->value) {
          if (account.id.str() == selector || account.alias == selector) return account;
        }
      }
    }
  }
  // With no daemon match, an "aws:" selector becomes a new compute account with a newly generated
  // ID and an unknown login state, so `aws:prod` can be logged into even when unregistered. Any
  // other selector is not_found.
  if (selector.starts_with("aws:")) {
    AccountSummary made;
    made.id = AccountId::generate();
    made.kind = AccountKind::compute;
    made.provider = AccountProvider::aws;
    made.alias = selector;
    made.auth_mode = AuthMode::byok;
    made.login_state = LoginState::unknown;
    return made;
  }
  return std::unexpected(make_error(
      ErrorCode::not_found, fmt::format("account '{}' not found", text::excerpt(selector)), false,
      "Run `wexl account ls --json` to list available accounts."));
}

// A non-zero or signalled status becomes an sso_expired error that quotes the status as rendered
// by exit_status_text.
std::expected<void, StructuredError> remote_exit(const AccountSummary& account, int status) {
  if (succeeded(status)) return {};
  return std::unexpected(
      make_error(ErrorCode::sso_expired,
                 fmt::format("remote login command for '{}' exited with status {}",
                             text::excerpt(account.alias), accounts::exit_status_text(status)),
                 false));
}

std::expected<void, StructuredError> login_over_ssh(const WexlPaths& paths,
                                                    const AccountSummary& account,
                                                    const std::string& alias,
                                                    const std::string& script) {
  auto transport = SshTransport::create(paths.ssh_dir);
  if (!transport) return std::unexpected(transport.error().to_structured());
  auto args = transport->base_ssh_args(alias, false);
  if (!args) return std::unexpected(args.error().to_structured());
  std::vector<std::string> argv{transport->ssh_binary()};
  argv.insert(argv.end(), args->begin(), args->end());
  // `-tt` makes ssh allocate a remote terminal even when its own input is not one. `--` stops
  // option parsing, so an alias starting with '-' is not taken as an option. The script is quoted
  // once so the remote shell passes it intact to `sh -c`.
  argv.insert(argv.end(), {"-tt", "--", alias, "sh -c " + ssh::tmux::shell_quote(script)});
  auto status = run_attached(argv, std::nullopt);
  if (!status) return std::unexpected(io_error(std::strerror(status.error())));
  return remote_exit(account, *status);
}

std::expected<void, StructuredError> login_through_connector(const AccountSummary& account,
                                                             const target_kind::Command& target,
                                                             const std::string& script) {
  // When the staged file is run as a script, $0 names it, so the file deletes itself before the
  // login starts.
  std::string wrapped = "rm -f \"$0\"; " + script;
  // Builds the remote staging command. umask 077 keeps the temp file private to its owner. A
  // failed write deletes the file and exits 1. A background job removes the file after 60 seconds
  // in case it is never run. The last printf emits the marker, prefixed by a newline so that it
  // starts its own line even if earlier output lacked one.
  std::string stage =
      "umask 077; wexl_d=$(mktemp /tmp/wexl-direct.XXXXXX) || exit 1; printf '%s\\n' " +
      ssh::tmux::shell_quote(wrapped) +
      " > \"$wexl_d\" || { rm -f \"$wexl_d\"; exit 1; }; (sleep 60; rm -f \"$wexl_d\") "
      ">/dev/null 2>&1 </dev/null & printf '\\nWEXL_STAGE=DIRECT:%s\\n' \"$wexl_d\"";
  auto staged =
      ssh::transport::run_command_remote(target.alias, target.exec_cmd, std::nullopt, stage);
  if (!staged) return std::unexpected(staged.error().to_structured());
  // An empty result means the output held no marker line with an acceptable path, and the login
  // stops here.
  std::string path = staged_login_path(staged->out);
  if (path.empty()) {
    return std::unexpected(io_error(fmt::format(
        "target '{}' did not emit a valid staged login script path", text::excerpt(target.alias))));
  }
  auto attach = ssh::tmux::build_command_attach_shell(target.attach_cmd, path);
  if (!attach) return std::unexpected(attach.error().to_structured());
  // The attach command runs locally under /bin/sh, with PATH replaced by the augmented search
  // path.
  auto status = run_attached({"/bin/sh", "-c", *attach}, ssh::transport::augmented_env_path());
  // If the local attach process could not even start, the staged file is removed remotely at once
  // instead of waiting for the 60-second cleanup. The result of that removal is ignored.
  if (!status) {
    (void)ssh::transport::run_command_remote(target.alias, target.exec_cmd, std::nullopt,
                                             "rm -f " + ssh::tmux::shell_quote(path));
    return std::unexpected(io_error(std::strerror(status.error())));
  }
  return remote_exit(account, *status);
}

std::expected<void, StructuredError> remote_login(const WexlPaths& paths,
                                                  std::optional<DaemonClient>& client,
                                                  const AccountSummary& account,
                                                  const std::string& target) {
  // Refuses up front without a terminal, because every remote path here runs attached to stdin.
  // The hint offers --session as the alternative.
  if (::isatty(STDIN_FILENO) != 1) {
    return std::unexpected(make_error(
        ErrorCode::sso_expired,
        fmt::format("interactive terminal required to log in to '{}' on '{}'",
                    text::excerpt(account.alias), text::excerpt(target)),
        false,
        fmt::format("Run in a terminal: wexl account login {} --target {} (or pass --session)",
                    text::excerpt(account.alias), text::excerpt(target))));
  }
  // Asks the daemon how the target is defined. No daemon, a failed call or another response
  // variant leaves `described` empty.
  std::optional<TargetSummary> described;
  if (client) {
    auto answer = client->call(Request(request::HostShow{target}));
    if (answer) {
      if (auto* shown = std::get_if<response_data::Target>(&*answer)) described = shown->value;
    }
  }
  auto command = effective_login_command(account);
  if (!command) {
    return std::unexpected(
        make_error(ErrorCode::invalid_argument,
                   fmt::format("account '{}' has no interactive login command configured",
                               text::excerpt(account.alias)),
                   false));
  }
  std::string script = remote_login_script(account, *command);
  // A connector target stages the script and attaches to it. An SSH target logs in through its ssh
  // alias. Any other case, including a target the daemon did not describe, passes the target text
  // to ssh as the alias.
  if (described) {
    if (const auto* connector = std::get_if<target_kind::Command>(&described->target)) {
      return login_through_connector(account, *connector, script);
    }
    if (const auto* ssh = std::get_if<target_kind::Ssh>(&described->target)) {
      return login_over_ssh(paths, account, ssh->ssh_alias, script);
    }
  }
  return login_over_ssh(paths, account, target, script);
}

}  // namespace

std::string remote_login_script(const AccountSummary& account, const std::string& login_command) {
  std::string script(ssh::tmux::kPathExport);
  // With a portable profile binding, the script creates the profile directory, restricts the three
  // directory levels to mode 700 and exports the variable. Errors are swallowed by `|| true`, so a
  // failed mkdir or chmod does not stop the login. Example: dir "d" and variable "V" export
  // V="$HOME/.wexl/profiles/d".
  if (auto binding = portable_profile_binding(account)) {
    const std::string& dir = binding->relative_dir;
    script += fmt::format(
        "  mkdir -p \"$HOME/.wexl/profiles/{0}\" && chmod 700 \"$HOME/.wexl\" "
        "\"$HOME/.wexl/profiles\" \"$HOME/.wexl/profiles/{0}\" 2>/dev/null || true; export "
        "{1}=\"$HOME/.wexl/profiles/{0}\";",
        dir, binding->variable);
  }
  // exec replaces the wrapper shell, so the login command's exit status is the status the remote
  // side reports.
  script += " exec /bin/sh -c " + ssh::tmux::shell_quote(login_command);
  return script;
}

std::string staged_login_path(std::string_view output) {
  std::string text = ssh::text::lossy_utf8(output);
  std::string_view rest(text);
  // Walks the lines backwards from the end. The `text.empty()` clause lets an empty input enter
  // once; rfind then gives npos, the empty line fails to match, and the break ends the loop. Trace
  // for "a\nWEXL_STAGE=DIRECT:/tmp/wexl-direct.X\n": first the empty line after the final newline,
  // then the marker line is matched.
  while (!rest.empty() || text.empty()) {
    size_t start = rest.rfind('\n', rest.empty() ? 0 : rest.size() - 1);
    std::string_view line = start == std::string_view::npos ? rest : rest.substr(start + 1);
    // Drops a trailing carriage return so that CRLF output from a remote terminal still matches.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(kDirectPrefix)) {
      std::string_view path = line.substr(kDirectPrefix.size());
      // The path must keep the mktemp prefix and pass is_safe_staged_path. A marker that fails
      // these checks is skipped and earlier lines are tried.
      if (path.starts_with("/tmp/wexl-direct.") && ssh::tmux::is_safe_staged_path(path)) {
        return std::string(path);
      }
    }
    if (start == std::string_view::npos) break;
    rest = rest.substr(0, start);
  }
  return "";
}

std::expected<int, StructuredError> handle_account_login(const WexlPaths& paths,
                                                         const AccountLogin& command, bool json) {
  std::optional<DaemonClient> client = reach_daemon(paths);
  auto account = find_login_account(client, command.alias);
  if (!account) return std::unexpected(account.error());

  const bool local =
      !command.target || iequals(*command.target, "local") || *command.target == "hst_local";
  if (local) {
    std::optional<std::filesystem::path> cwd;
    if (command.cwd) cwd = *command.cwd;
    auto done = accounts::run_interactive_login_command(*account, paths.profiles_dir, cwd, true);
    if (!done) return std::unexpected(done.error());
  } else {
    auto done = remote_login(paths, client, *account, *command.target);
    if (!done) return std::unexpected(done.error());
  }

  // Reached only after a successful login. The result is ignored, so the command still reports
  // success if the daemon rejects the update.
  if (client) {
    (void)client->call(Request(request::AccountConfigure{account->alias, std::nullopt, std::nullopt,
                                                         LoginState::logged_in}));
  }
  std::expected<void, StructuredError> printed;
  // The JSON form is an object with "alias" and "status": "logged_in" inside the envelope. The
  // text form escapes the alias for one line.
  if (json) {
    printed = print_envelope([&](json::Writer& w) {
      w.begin_object();
      w.key("alias");
      w.string(account->alias);
      w.key("status");
      w.string("logged_in");
      w.end_object();
    });
  } else {
    printed =
        write_stdout(fmt::format("authenticated {}\n", text::escape_for_line(account->alias)));
  }
  if (!printed) return std::unexpected(printed.error());
  return 0;
}

}  // namespace wexl::cli
