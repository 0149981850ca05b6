// Starting the daemon on demand when the program started never answers on the socket. Starts
// that succeed are covered with the real daemon in the server's tests.

#include "client/daemon_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <system_error>

#include "daemon/store/paths.h"
#include "support/daemon_home.h"

namespace wexl {
namespace {

using testing::DaemonHome;

TEST(DaemonStart, TimesOutWhenNoDaemonComesUp) {
  DaemonHome home;
  auto before = std::chrono::steady_clock::now();
  auto started = client::ensure_daemon_running(WexlPaths::from_root(home.root()), "/bin/true");
  auto took = std::chrono::steady_clock::now() - before;
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "timed out waiting for wexld to start");
  EXPECT_EQ(started.error().code, std::make_error_code(std::errc::timed_out));
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  // It gives up (a loaded machine may stretch the three seconds, never to a hang).
  EXPECT_LT(took, std::chrono::seconds(60));
}

}  // namespace
}  // namespace wexl
