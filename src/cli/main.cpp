// The executable's entry: parse the command line; the runner that carries out a parsed command
// is not part of this build yet.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_tree.h"
#include "cli/logging.h"
#include "daemon/server.h"

int main(int argc, char** argv) {
  wexl::cli::init_logging();
  // The daemon role: `wexl daemon` runs the daemon and ends only when its start-up fails.
  if (argc > 1 && std::string_view(argv[1]) == "daemon") return wexl::server::run_daemon_role();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto cli = wexl::cli::parse_command_line(args);
  if (!cli) {
    std::fputs(cli.error().text.c_str(), cli.error().is_error() ? stderr : stdout);
    return cli.error().exit_code();
  }
  std::fputs("error: command not available in this build\n", stderr);
  return 1;
}
