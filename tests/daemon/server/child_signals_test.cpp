// Programs the daemon starts begin with clean signal handling whatever the daemon's own parent
// left: a daemon started with SIGINT, SIGQUIT and SIGHUP ignored and signals blocked (as from a
// script, or under nohup) ignores and blocks only what it chooses, its sessions' programs start
// with nothing ignored or blocked, and Ctrl+C ends a `sleep` in a session.

#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "client/client.h"
#include "daemon/store/paths.h"
#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

using testing::DaemonHome;

// A field of /proc/<pid>/status such as SigIgn, as its hexadecimal mask.
std::optional<uint64_t> signal_mask(const std::string& status_text, std::string_view field) {
  std::istringstream lines(status_text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(std::string(field) + ":")) continue;
    std::string_view hex = std::string_view(line).substr(field.size() + 1);
    while (!hex.empty() && (hex.front() == '\t' || hex.front() == ' ')) hex.remove_prefix(1);
    uint64_t mask = 0;
    if (std::from_chars(hex.data(), hex.data() + hex.size(), mask, 16).ec != std::errc()) break;
    return mask;
  }
  return std::nullopt;
}

std::string proc_status(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A running child of `parent` whose command is `comm`.
std::optional<pid_t> child_named(pid_t parent, const std::string& comm) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z' && stat.substr(open + 1, close - open - 1) == comm) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return std::nullopt;
}

uint64_t bit(int sig) { return uint64_t{1} << (sig - 1); }

TEST(ChildSignals, SessionsStartCleanWhateverTheDaemonInherited) {
  DaemonHome home;
  // The session's shell: records its own pid and signal state, then runs an interactive shell.
  // The state is read with builtins only: a shell blocks every signal while it starts a child,
  // so a child reading the shell's state (grep, say) can see that moment instead.
  auto probe_out = home.root() / "probe.out";
  auto probe = home.root() / "probe-shell";
  std::ofstream(probe) << "#!/bin/sh\n"
                          "{ echo pid $$; while IFS= read -r l; do case $l in Sig*) echo \"$l\";; "
                          "esac; done < /proc/$$/status; } > \"$PROBE_OUT.tmp\"\n"
                          "mv \"$PROBE_OUT.tmp\" \"$PROBE_OUT\"\n"
                          "exec /bin/sh -i\n";
  std::filesystem::permissions(probe, std::filesystem::perms::owner_all);

  auto daemon = home.start_daemon(
      WEXL_BIN_PATH, {.env = {"SHELL=" + probe.string(), "ENV=", "PROBE_OUT=" + probe_out.string()},
                      .ignored_signals = {SIGINT, SIGQUIT, SIGHUP},
                      .blocked_signals = {SIGINT, SIGTERM, SIGUSR1, SIGCHLD}});
  ASSERT_TRUE(daemon);
  // The daemon's own choice: SIGPIPE ignored, nothing blocked. While its accept loop starts a
  // connection's thread (the start's own probe connects), the C library blocks every signal of
  // that thread for a moment, so the mask is read until it is out of that.
  std::string daemon_status;
  EXPECT_TRUE(testing::wait_until(
      [&] {
        daemon_status = proc_status(*daemon);
        return signal_mask(daemon_status, "SigBlk") == 0u;
      },
      30000))
      << daemon_status;
  EXPECT_EQ(signal_mask(daemon_status, "SigIgn"), bit(SIGPIPE)) << daemon_status;

  auto client = DaemonClient::connect_only(WexlPaths::from_root(home.root()));
  ASSERT_TRUE(client);
  auto made = client->call(request::TermNew{"hst_local", home.root().string()});
  ASSERT_TRUE(made) << made.error().message;
  SessionId id = std::get<response_data::Session>(*made).value.id;

  ASSERT_TRUE(testing::wait_until([&] { return std::filesystem::exists(probe_out); }, 60000));
  std::ifstream in(probe_out);
  std::stringstream probe_text;
  probe_text << in.rdbuf();
  EXPECT_EQ(signal_mask(probe_text.str(), "SigIgn"), 0u) << probe_text.str();
  EXPECT_EQ(signal_mask(probe_text.str(), "SigBlk"), 0u) << probe_text.str();
  pid_t shell = 0;
  ASSERT_EQ(std::sscanf(probe_text.str().c_str(), "pid %d", &shell), 1);

  auto type = [&](std::string text) {
    auto sent = client->call(request::SessionWrite{id, {text.begin(), text.end()}});
    ASSERT_TRUE(sent) << sent.error().message;
  };
  type("sleep 30\r");
  std::optional<pid_t> sleep;
  ASSERT_TRUE(testing::wait_until([&] { return (sleep = child_named(shell, "sleep")).has_value(); },
                                  60000));
  std::string sleep_status = proc_status(*sleep);
  EXPECT_EQ(signal_mask(sleep_status, "SigIgn"), 0u) << sleep_status;
  EXPECT_EQ(signal_mask(sleep_status, "SigBlk"), 0u) << sleep_status;

  type("\x03");
  // Well before the 30 s of the sleep.
  EXPECT_TRUE(testing::wait_until([&] { return !child_named(shell, "sleep"); }, 15000));
}

}  // namespace
}  // namespace wexl
