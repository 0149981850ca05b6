// Starting the daemon on demand when the program started does not answer on the socket: it
// stays up silent, it ends at once, or it ends because another daemon took the lock. Starts that
// succeed at once are covered with the real daemon in the server's tests.

#include "client/daemon_start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <system_error>

#include "daemon/store/instance_lock.h"
#include "daemon/store/paths.h"
#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

using testing::DaemonHome;
using Clock = std::chrono::steady_clock;

// A stand-in for the daemon's program: a shell script run with the argument "daemon".
std::filesystem::path stand_in(const DaemonHome& home, const std::string& body) {
  auto path = home.root() / "stand-in";
  testing::write_file(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(DaemonStart, TimesOutWhenTheStartedProgramNeverAnswers) {
  DaemonHome home;
  // Stopped with the home: it carries WEXL_HOME.
  auto silent = stand_in(home, "exec sleep 60");
  auto before = Clock::now();
  auto started = client::ensure_daemon_running(WexlPaths::from_root(home.root()), silent);
  auto took = Clock::now() - before;
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "timed out waiting for wexld to start");
  EXPECT_EQ(started.error().code, std::make_error_code(std::errc::timed_out));
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  // It gives up (a loaded machine may stretch the three seconds, never to a hang).
  EXPECT_LT(took, std::chrono::seconds(60));
}

TEST(DaemonStart, FailsAtOnceWithTheStatusOfAProgramThatEnded) {
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"exit 3", "wexld exited with status 3 before it answered"},
      {"exit 0", "wexld exited with status 0 before it answered"},
      {"kill -9 $$", "wexld was killed by signal 9 before it answered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    DaemonHome home;
    auto before = Clock::now();
    auto started =
        client::ensure_daemon_running(WexlPaths::from_root(home.root()), stand_in(home, c.body));
    auto took = Clock::now() - before;
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, c.message);
    EXPECT_EQ(started.error().code, std::make_error_code(std::errc::no_such_process));
    // Not the whole three-second time-out: the end is seen at the next look.
    EXPECT_LT(took, std::chrono::milliseconds(2000));
  }
}

TEST(DaemonStart, TheDaemonIsNotGivenTheWindowsRefusingSessionBus) {
  DaemonHome home;
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
  auto paths = WexlPaths::from_root(home.root());
  ASSERT_FALSE(client::ensure_daemon_running(paths, stand_in(home, "env > \"$WEXL_HOME/env\"")));
  std::string env = testing::read_file(home.root() / "env");
  EXPECT_NE(env.find("WEXL_HOME="), std::string::npos) << env;
  EXPECT_EQ(env.find("DBUS_SESSION_BUS_ADDRESS"), std::string::npos) << env;
}

TEST(DaemonStart, AProgramThatLostTheLockToAnAnsweringDaemonIsNoFailure) {
  DaemonHome home;
  // As when two clients start a daemon at once: the real daemon takes the lock, and ours ends
  // with a failure once it has, before the winner answers.
  auto loser = stand_in(home, std::string("'") + WEXL_BIN_PATH +
                                  "' daemon &\n"
                                  "until [ -s \"$WEXL_HOME/reviv.lock\" ]; do sleep 0.01; done\n"
                                  "exit 1");
  auto paths = WexlPaths::from_root(home.root());
  auto started = client::ensure_daemon_running(paths, loser);
  auto holder = DaemonLock::last_holder(paths.lock_path);
  if (holder) home.adopt(*holder);
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(holder);
  EXPECT_EQ(::kill(*holder, 0), 0);
}

}  // namespace
}  // namespace wexl
