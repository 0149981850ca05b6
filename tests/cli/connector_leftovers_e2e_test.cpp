// Connector targets whose command leaves a process running with its pipes, probed and brought
// up through the real binary and daemon: what was left keeps running and writing, while the
// daemon keeps at most one thread more than it had and uses no CPU once a flood is cut off.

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

// Whether `pid` has at most `threads` threads and used no CPU over one window of some hundreds
// of milliseconds (a reader spinning on a flood of standard error used 87% of a core).
bool at_rest(pid_t pid, size_t threads) {
  if (thread_count(pid) > threads) return false;
  long before = cpu_ticks(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the window, not a wait
  long after = cpu_ticks(pid);
  return before >= 0 && after == before && thread_count(pid) <= threads;
}

TEST_F(DaemonCli, ProbesOfCommandsThatLeaveProcessesRunningLeaveNothingInTheDaemon) {
  LeftBehind left{home_.root() / "left-behind"};
  const std::string record = " & echo $! >> " + left.file.string() + ")";
  struct Case {
    std::string alias, exec_cmd;
    bool floods;  // the left-behind process writes without pause, so its pipe is closed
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
  // What was left is drained by one thread, whatever the number of probes.
  const size_t most_threads = threads + 1;

  constexpr int kProbes = 20;
  double slowest_secs = 0;
  for (const auto& c : cases) {
    for (int i = 0; i < kProbes; ++i) {
      auto probed = answer<response_data::Target>({"host", "probe", c.alias});
      ASSERT_TRUE(std::holds_alternative<host_availability::Available>(probed.value.availability))
          << c.alias;
      auto answered = Clock::now();
      ASSERT_TRUE(
          eventually([&] { return at_rest(*daemon, most_threads); }, std::chrono::seconds(30)))
          << c.alias << " probe " << i << ": " << thread_count(*daemon) << " threads, " << threads
          << " before";
      slowest_secs =
          std::max(slowest_secs, std::chrono::duration<double>(Clock::now() - answered).count());
    }
    auto pids = left.pids();
    EXPECT_EQ(pids.size(), static_cast<size_t>(kProbes)) << c.alias;
    for (pid_t pid : pids) {
      if (c.floods) {
        EXPECT_TRUE(eventually([&] { return process_ended(pid); }))
            << "a flood left behind is still drained";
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

// A provision hook that starts a service which prints a line every 100 ms: the service is still
// running and printing seconds after `host up` answered.
TEST_F(DaemonCli, AServiceStartedByAProvisionHookKeepsRunningAndWriting) {
  LeftBehind left{home_.root() / "left-behind"};
  const auto count = home_.root() / "service.count";
  answer<response_data::Target>({"host", "add", "svc", "--preset", "custom", "--exec-cmd", "sh -s",
                                 "--attach-cmd", "sh", "--provision-cmd",
                                 steady_writer(left, count) + " &"});
  answer<response_data::Target>({"host", "up", "svc"});
  ASSERT_TRUE(eventually([&] { return !left.pids().empty(); })) << "the hook started nothing";
  pid_t service = left.pids().front();
  EXPECT_TRUE(eventually([&] { return line_count(count) > 30 || process_ended(service); }));
  EXPECT_GT(line_count(count), 30u) << "the service stopped writing";
  EXPECT_FALSE(process_ended(service)) << "the service ended";
  kill_with_group(service);
}

}  // namespace
}  // namespace wexl::testing
