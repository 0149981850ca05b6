// The check after the suite stops and reports only what its own run left: a daemon started from
// the build with a home of its own lives on, whatever its program, and so does what a second run
// of the same build or a program using the test support without the test main ("-local") has.

#include <gtest/gtest.h>
#include <unistd.h>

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

// An ended process whose exit is not yet collected (a zombie) is not alive.
bool alive(pid_t pid) { return !testing::process_ended(pid); }

// A pid no process has: one of a child that has been reaped.
pid_t gone_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  testing::wait_for_exit(pid, 10000);
  return pid;
}

// A child that has ended and stays uncollected until this goes away, as an ended ctest does
// under a parent that collects late.
struct Zombie {
  pid_t pid = ::fork();
  Zombie() {
    if (pid == 0) ::_exit(0);
    testing::wait_until([&] { return testing::process_ended(pid); }, 10000);
  }
  ~Zombie() { testing::wait_for_exit(pid, 10000); }
};

TEST(Leftovers, OnlyTheRunsOwnProcessesAndDirectoriesAreStoppedAndReported) {
  testing::TempDir scratch;  // the sleepers' homes: stopped with it whatever the outcome
  testing::DaemonHome developer;
  auto daemon = developer.start_daemon(WEXL_BIN_PATH);
  ASSERT_TRUE(daemon);

  // This test stands for the ctest of a run of build "leftcheck0"; a sleeper stands for the
  // ctest of a second run of that build, still running.
  const std::string mark = std::string(kBuildMark) + "-";
  const std::string run = mark + std::to_string(::getpid());
  pid_t second_ctest = background_sleeper({"WEXL_HOME=" + (scratch.path() / "ctest").string()});
  ASSERT_GT(second_ctest, 0);
  const std::string second = mark + std::to_string(second_ctest);
  const std::string earlier = mark + std::to_string(gone_pid());
  Zombie ended_ctest;  // a run whose ctest has ended but was not collected yet
  const std::string uncollected = mark + std::to_string(ended_ctest.pid);
  const stdfs::path tmp = stdfs::temp_directory_path();
  const stdfs::path left_dir = tmp / ("wexl-test-" + run + "-left01");
  const stdfs::path earlier_dir = tmp / ("wexl-test-" + earlier + "-old001");
  const stdfs::path other_dir = tmp / "wexl-test-otherbuild-1-keep01";
  const stdfs::path second_dir = tmp / ("wexl-test-" + second + "-keep02");
  const stdfs::path local_dir = tmp / ("wexl-test-" + mark + "local-keep03");
  struct Cleanup {
    std::vector<stdfs::path> dirs;
    ~Cleanup() {
      for (const auto& d : dirs) {
        testing::stop_processes_with_home(d, false);
        stdfs::remove_all(d);
      }
    }
  } cleanup{{left_dir, earlier_dir, other_dir, second_dir, local_dir}};
  for (const auto& d : cleanup.dirs) stdfs::create_directories(d);
  const stdfs::path log = scratch.path() / "dirs.log";
  testing::write_file(
      log, left_dir.string() + "\tSuite.MadeIt\n" + other_dir.string() + "\tOther.Kept\n");

  pid_t leftover = background_sleeper(
      {"WEXL_TEST_RUN=" + run, "WEXL_HOME=" + (scratch.path() / "leftover").string()});
  pid_t by_home = background_sleeper({"WEXL_HOME=" + (left_dir / "home").string()});
  pid_t of_earlier_run = background_sleeper(
      {"WEXL_TEST_RUN=" + earlier, "WEXL_HOME=" + (scratch.path() / "earlier").string()});
  pid_t of_uncollected_run = background_sleeper(
      {"WEXL_TEST_RUN=" + uncollected, "WEXL_HOME=" + (scratch.path() / "uncollected").string()});
  pid_t of_other_build = background_sleeper(
      {"WEXL_TEST_RUN=otherbuild-1", "WEXL_HOME=" + (scratch.path() / "other").string()});
  pid_t of_second_run = background_sleeper(
      {"WEXL_TEST_RUN=" + second, "WEXL_HOME=" + (scratch.path() / "second").string()});
  pid_t in_second_dir = background_sleeper({"WEXL_HOME=" + (second_dir / "home").string()});
  pid_t in_local_dir = background_sleeper({"WEXL_HOME=" + (local_dir / "home").string()});
  for (pid_t pid : {leftover, by_home, of_earlier_run, of_uncollected_run, of_other_build,
                    of_second_run, in_second_dir, in_local_dir}) {
    ASSERT_GT(pid, 0);
  }

  auto script =
      stdfs::path(testing::env_or("WEXL_SOURCE_DIR", ".")) / "scripts" / "check_test_leftovers.sh";
  auto r =
      run_process({script.string(), kBuildMark, log.string(), std::to_string(::getpid())}, 120000);

  EXPECT_NE(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("left running: pid " + std::to_string(leftover) + " "), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("left running: pid " + std::to_string(by_home) + " "), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("made by Suite.MadeIt"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("left behind: " + left_dir.string()), std::string::npos) << r.output;
  // An earlier run's processes are stopped without failing this one; nothing else is named.
  for (pid_t pid : {*daemon, of_earlier_run, of_uncollected_run, of_other_build, of_second_run,
                    in_second_dir, in_local_dir}) {
    EXPECT_EQ(r.output.find("pid " + std::to_string(pid) + " "), std::string::npos) << r.output;
  }

  EXPECT_TRUE(testing::wait_until([&] { return !alive(leftover) && !alive(by_home); }, 10000));
  EXPECT_TRUE(testing::wait_until(
      [&] { return !alive(of_earlier_run) && !alive(of_uncollected_run); }, 10000));
  for (pid_t pid : {of_other_build, of_second_run, in_second_dir, in_local_dir, second_ctest}) {
    EXPECT_TRUE(alive(pid)) << pid;
  }
  EXPECT_TRUE(alive(*daemon));
  EXPECT_TRUE(testing::socket_answers(developer.socket_path()));
  EXPECT_FALSE(stdfs::exists(left_dir));
  EXPECT_FALSE(stdfs::exists(earlier_dir));
  for (const auto& kept : {other_dir, second_dir, local_dir}) {
    EXPECT_TRUE(stdfs::exists(kept)) << kept;
  }
  // The makers of another run's directories are kept.
  EXPECT_EQ(testing::read_file(log), other_dir.string() + "\tOther.Kept\n");
}

TEST(Leftovers, ARunThatLeftNothingPasses) {
  testing::TempDir scratch;
  const stdfs::path log = scratch.path() / "dirs.log";
  testing::write_file(log, "");
  auto script =
      stdfs::path(testing::env_or("WEXL_SOURCE_DIR", ".")) / "scripts" / "check_test_leftovers.sh";
  auto r =
      run_process({script.string(), kBuildMark, log.string(), std::to_string(::getpid())}, 120000);
  EXPECT_TRUE(r.exited_zero()) << r.output;
  EXPECT_NE(r.output.find("no process left running and no test directory left behind"),
            std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace wexl
