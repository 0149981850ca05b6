// Connector targets whose command leaves a process running with its pipes, probed through the
// real binary and daemon: after each probe the daemon is back at the threads it had and uses no
// CPU, however long the left-behind process runs or however much it writes.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "cli/daemon_cli_fixture.h"
#include "support/process_util.h"

namespace wexl::testing {
namespace {

using Clock = std::chrono::steady_clock;

size_t thread_count(pid_t pid) {
  std::error_code ec;
  auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
  if (ec) return 0;
  return static_cast<size_t>(std::distance(it, std::filesystem::directory_iterator()));
}

// User and system CPU time of `pid` in clock ticks, or -1.
long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return -1;
  // After the name: state (field 3) … utime (14) and stime (15).
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  for (int i = 3; i < 14; ++i) fields >> field;
  long utime = -1, stime = -1;
  fields >> utime >> stime;
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// CPU use is a rate, so it is measured over a window; a reader spinning on a flood of standard
// error used 87% of a core.
constexpr auto kWindow = std::chrono::milliseconds(300);
constexpr double kIdleShare = 0.2;

// Whether `pid` has `threads` threads and used under `kIdleShare` of a core over one window.
bool at_rest(pid_t pid, size_t threads) {
  if (thread_count(pid) != threads) return false;
  long before = cpu_ticks(pid);
  std::this_thread::sleep_for(kWindow);  // the measuring window, not a wait for an event
  long after = cpu_ticks(pid);
  double used_secs =
      static_cast<double>(after - before) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return before >= 0 && after >= 0 && thread_count(pid) == threads &&
         used_secs < kIdleShare * std::chrono::duration<double>(kWindow).count();
}

TEST_F(DaemonCli, ProbesOfCommandsThatLeaveProcessesRunningLeaveNothingInTheDaemon) {
  LeftBehind left{home_.root() / "left-behind"};
  const std::string record = " & echo $! >> " + left.file.string() + ")";
  struct Case {
    std::string alias, exec_cmd;
    bool writes;  // the left-behind process writes for ever, so losing the pipe ends it
  } cases[] = {
      {"sleeper", "sh -c 'cat >/dev/null; (sleep 1000" + record + "; echo ok'", false},
      {"writer", "sh -c 'cat >/dev/null; (yes >&2" + record + "; echo ok'", true},
  };
  for (const auto& c : cases) {
    answer<response_data::Target>({"host", "add", c.alias, "--preset", "custom", "--exec-cmd",
                                   c.exec_cmd, "--attach-cmd", "sh"});
  }
  auto daemon = home_.pid_from_lock();
  ASSERT_TRUE(daemon.has_value());
  // The count once the daemon is at rest: a thread that served the last command may still be
  // on its way out.
  size_t threads = 0;
  ASSERT_TRUE(eventually([&] {
    threads = thread_count(*daemon);
    return threads > 0 && at_rest(*daemon, threads);
  })) << "busy before any probe";

  constexpr int kProbes = 20;
  double slowest_secs = 0;
  for (const auto& c : cases) {
    for (int i = 0; i < kProbes; ++i) {
      auto probed = answer<response_data::Target>({"host", "probe", c.alias});
      ASSERT_TRUE(std::holds_alternative<host_availability::Available>(probed.value.availability))
          << c.alias;
      auto answered = Clock::now();
      ASSERT_TRUE(eventually([&] { return at_rest(*daemon, threads); }))
          << c.alias << " probe " << i << ": " << thread_count(*daemon) << " threads, " << threads
          << " before";
      slowest_secs =
          std::max(slowest_secs, std::chrono::duration<double>(Clock::now() - answered).count());
    }
    auto pids = left.pids();
    EXPECT_EQ(pids.size(), static_cast<size_t>(kProbes)) << c.alias;
    for (pid_t pid : pids) {
      if (c.writes) {
        EXPECT_TRUE(eventually([&] { return process_ended(pid); }))
            << "a writer left behind still has a reader";
      } else {
        EXPECT_FALSE(process_ended(pid)) << "a process left on purpose was stopped";
      }
    }
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    std::filesystem::remove(left.file);
  }
  // Includes one measuring window per look.
  RecordProperty("slowest_return_to_rest_ms",
                 std::to_string(static_cast<int>(slowest_secs * 1000)));
}

}  // namespace
}  // namespace wexl::testing
