/*
 * Entry point of the process: wexl_main saves argv for the window toolkit, starts logging, ignores
 * SIGPIPE, parses the arguments, and then either prints a parse stop or runs the command. run
 * resolves paths and opens the window when there is no command. Otherwise it asks plan_request
 * whether the command is a single daemon request; an empty plan goes to run_local, which
 * dispatches the commands handled in this process. Each failure returns to wexl_main and is
 * printed once by report_error, with exit status 1.
 */
#include "cli/entry.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/account_login.h"
#include "cli/bench/bench.h"
#include "cli/command_tree.h"
#include "cli/env_set.h"
#include "cli/logging.h"
#include "cli/print.h"
#include "cli/request_plan.h"
#include "cli/runner.h"
#include "cli/session_write.h"
#include "cli/skill.h"
#include "cli/window_module.h"
#include "daemon/server/server.h"
#include "daemon/store/paths.h"
#include "daemon/sys/memory.h"
#include "daemon/sys/process_signals.h"
#include "daemon/sys/pty_platform.h"
#include "proto/text.h"

namespace wexl::cli {
namespace {

// The process's arguments, handed to the window's toolkit, which reads its own options there.
struct ProcessArgs {
  // These are pointers into main's own argc and argv, so the toolkit sees and can change the real
  // values.
  int* argc = nullptr;
  char** argv = nullptr;
};
// Set by wexl_main; while it is still null, run_window falls back to a one-element argv.
ProcessArgs process_args;

std::expected<int, StructuredError> run_window() {
  // The fallbacks have static storage so the references passed to the toolkit stay valid; argv
  // ends in nullptr, as main's does.
  static int no_argc = 1;
  static char arg0[] = "wexl";
  static char* no_argv[] = {arg0, nullptr};
  // argc is bound by reference so that the toolkit's edits reach the stored value.
  int& argc = process_args.argc ? *process_args.argc : no_argc;
  char** argv = process_args.argv ? process_args.argv : no_argv;
  auto done = run_window_module(argc, argv);
  if (!done) return std::unexpected(done.error());
  return 0;
}

std::expected<int, StructuredError> run_daemon(const WexlPaths& paths) {
  // Signal handling is set before the server binds, so it is in place when the first client
  // arrives.
  set_daemon_signals();
  // Whatever the starting command held open (a pipe to a script, say) would otherwise stay
  // open for the daemon's whole life and keep its reader waiting.
  platform::close_descriptors_from(3);
  platform::limit_allocator_retention();
  auto server = DaemonServer::bind(paths);
  if (!server) return std::unexpected(to_structured(server.error(), true));
  DaemonServer::serve_forever(*std::move(server));
}

// The commands that run their own code in this process rather than one request.
std::expected<int, StructuredError> run_local(const WexlPaths& paths, const Commands& command,
                                              bool json) {
  // Only the EnvSet, SessionWrite and AccountLogin variants of their families are handled here;
  // other variants fall through to the error.
  if (std::holds_alternative<DaemonCommand>(command)) return run_daemon(paths);
  if (auto* bench = std::get_if<BenchCommand>(&command)) return run_bench(*bench, json);
  if (auto* skill = std::get_if<SkillCommand>(&command)) return run_skill(*skill, json);
  if (std::holds_alternative<AppCommand>(command)) return run_window();
  if (auto* env = std::get_if<EnvCommand>(&command); env && std::holds_alternative<EnvSet>(*env)) {
    return handle_env_set(paths, std::get<EnvSet>(*env), json);
  }
  if (auto* session = std::get_if<SessionCommand>(&command);
      session && std::holds_alternative<SessionWrite>(*session)) {
    return handle_session_write(paths, std::get<SessionWrite>(*session), json);
  }
  if (auto* account = std::get_if<AccountCommand>(&command);
      account && std::holds_alternative<AccountLogin>(*account)) {
    return handle_account_login(paths, std::get<AccountLogin>(*account), json);
  }
  // Reached when plan_request gave no request but nothing here matches; the error is marked not
  // retryable.
  return std::unexpected(make_error(ErrorCode::io, "this command has no local handler", false));
}

}  // namespace

void report_error(bool json, const StructuredError& error) {
  // Error messages quote names and paths the user or a session chose.
  std::string told = text::escape_for_line(error_text(error));
  if (json) {
    // On success nothing goes to stderr, so the envelope is the only report.
    auto written = write_stdout(error_envelope(error));
    if (written) return;
    // The envelope was the only place the error would show: the one line left says both.
    told = "the JSON output could not be written (" +
           text::escape_for_line(written.error().message) + "): " + told;
  }
  std::string line = "error: " + told + "\n";
  std::fputs(line.c_str(), stderr);
}

std::expected<int, StructuredError> run(const std::optional<Commands>& command, bool json) {
  // Paths are resolved before anything else, so a resolve failure stops even the window.
  auto paths = WexlPaths::resolve();
  if (!paths) return std::unexpected(WexlPaths::resolve_error(paths.error(), true));
  if (!command) return run_window();
  auto plan = plan_request(*command);
  if (!plan) return std::unexpected(plan.error());
  // An empty optional plan means the command runs locally rather than as a daemon request.
  if (!*plan) return run_local(*paths, *command, json);
  return run_request(*paths, **plan, json);
}

int wexl_main(int argc, char** argv) {
  process_args = {&argc, argv};
  init_logging();
  ignore_sigpipe();
  // argv[0] is skipped; argc 0 gives an empty list.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto cli = parse_command_line(args);
  if (!cli) {
    const ParseStop& stop = cli.error();
    bool json_on_line = false;
    // The raw arguments are scanned because parsing failed and no json flag was parsed; only the
    // exact token "--json" counts.
    for (const auto& arg : args) json_on_line = json_on_line || arg == "--json";
    // Help and version stops are not errors, so they print their screen normally even with --json.
    if (stop.is_error() && json_on_line) {
      report_error(
          true, make_error(ErrorCode::invalid_argument, std::string(text::trim(stop.text)), false));
      return 1;
    }
    // Help goes to stdout and refusals to stderr, each with the stop's own exit code.
    std::fputs(stop.text.c_str(), stop.is_error() ? stderr : stdout);
    return stop.exit_code();
  }
  auto outcome = run(cli->command, cli->json);
  if (!outcome) {
    report_error(cli->json, outcome.error());
    return 1;
  }
  return *outcome;
}

}  // namespace wexl::cli
