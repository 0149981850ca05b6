// The check after the suite stops and reports only what its own run left: a daemon started from
// the build with a home of its own lives on, whatever its program.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

namespace stdfs = std::filesystem;
using testing::run_process;

constexpr const char* kBuildMark = "leftcheck0";

// Starts `sleep` in the background with only the given environment; its pid.
pid_t background_sleeper(const std::vector<std::string>& env) {
  std::vector<std::string> argv{"env", "-i"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), {"/bin/sh", "-c", "sleep 600 >/dev/null 2>&1 </dev/null & echo $!"});
  auto r = run_process(argv);
  return r.exited_zero() ? static_cast<pid_t>(std::stol(r.output)) : -1;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A pid no process has: one of a child that has been reaped.
pid_t gone_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  testing::wait_for_exit(pid, 10000);
  return pid;
}

TEST(Leftovers, OnlyTheRunsOwnProcessesAndDirectoriesAreStoppedAndReported) {
  testing::TempDir scratch;  // the sleepers' homes: stopped with it whatever the outcome
  testing::DaemonHome developer;
  auto daemon = developer.start_daemon(WEXL_BIN_PATH);
  ASSERT_TRUE(daemon);

  // This test stands for the ctest of a run of build "leftcheck0".
  const std::string run = std::string(kBuildMark) + "-" + std::to_string(::getpid());
  const std::string earlier = std::string(kBuildMark) + "-" + std::to_string(gone_pid());
  const stdfs::path tmp = stdfs::temp_directory_path();
  const stdfs::path left_dir = tmp / ("wexl-test-" + run + "-left01");
  const stdfs::path earlier_dir = tmp / ("wexl-test-" + earlier + "-old001");
  const stdfs::path other_dir = tmp / "wexl-test-otherbuild-1-keep01";
  struct Cleanup {
    std::vector<stdfs::path> dirs;
    ~Cleanup() {
      for (const auto& d : dirs) stdfs::remove_all(d);
    }
  } cleanup{{left_dir, earlier_dir, other_dir}};
  for (const auto& d : cleanup.dirs) stdfs::create_directories(d);
  const stdfs::path log = scratch.path() / "dirs.log";
  testing::write_file(log, left_dir.string() + "\tSuite.MadeIt\n" + other_dir.string() +
                               "\tOther.Kept\n");

  pid_t leftover = background_sleeper(
      {"WEXL_TEST_RUN=" + run, "WEXL_HOME=" + (scratch.path() / "leftover").string()});
  pid_t by_home = background_sleeper({"WEXL_HOME=" + (left_dir / "home").string()});
  pid_t of_earlier_run = background_sleeper(
      {"WEXL_TEST_RUN=" + earlier, "WEXL_HOME=" + (scratch.path() / "earlier").string()});
  pid_t of_other_build = background_sleeper(
      {"WEXL_TEST_RUN=otherbuild-1", "WEXL_HOME=" + (scratch.path() / "other").string()});
  for (pid_t pid : {leftover, by_home, of_earlier_run, of_other_build}) ASSERT_GT(pid, 0);

  auto script = stdfs::path(testing::env_or("WEXL_SOURCE_DIR", ".")) / "scripts" /
                "check_test_leftovers.sh";
  auto r = run_process(
      {script.string(), kBuildMark, log.string(), std::to_string(::getpid())}, 120000);

  EXPECT_NE(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("left running: pid " + std::to_string(leftover) + " "),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("left running: pid " + std::to_string(by_home) + " "),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("made by Suite.MadeIt"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("left behind: " + left_dir.string()), std::string::npos) << r.output;
  // An earlier run's process is stopped without failing this one; nothing else is named.
  for (pid_t pid : {*daemon, of_earlier_run, of_other_build}) {
    EXPECT_EQ(r.output.find("pid " + std::to_string(pid) + " "), std::string::npos) << r.output;
  }

  EXPECT_TRUE(testing::wait_until([&] { return !alive(leftover) && !alive(by_home); }, 10000));
  EXPECT_TRUE(testing::wait_until([&] { return !alive(of_earlier_run); }, 10000));
  EXPECT_TRUE(alive(of_other_build));
  EXPECT_TRUE(alive(*daemon));
  EXPECT_TRUE(testing::socket_answers(developer.socket_path()));
  EXPECT_FALSE(stdfs::exists(left_dir));
  EXPECT_FALSE(stdfs::exists(earlier_dir));
  EXPECT_TRUE(stdfs::exists(other_dir));
  // The makers of another run's directories are kept.
  EXPECT_EQ(testing::read_file(log), other_dir.string() + "\tOther.Kept\n");
}

TEST(Leftovers, ARunThatLeftNothingPasses) {
  testing::TempDir scratch;
  const stdfs::path log = scratch.path() / "dirs.log";
  testing::write_file(log, "");
  auto script = stdfs::path(testing::env_or("WEXL_SOURCE_DIR", ".")) / "scripts" /
                "check_test_leftovers.sh";
  auto r = run_process(
      {script.string(), kBuildMark, log.string(), std::to_string(::getpid())}, 120000);
  EXPECT_TRUE(r.exited_zero()) << r.output;
  EXPECT_NE(r.output.find("no process left running and no test directory left behind"),
            std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace wexl
