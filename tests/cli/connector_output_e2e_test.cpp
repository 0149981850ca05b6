// A connector target whose command floods its output, through the real binary and daemon: the
// call fails at the output limit (not at the deadline) naming it, a flood of standard error is
// quoted only by its start, and the daemon's peak memory stays far below what the flood wrote.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/daemon_cli_fixture.h"
#include "ssh/child.h"

namespace wexl::testing {
namespace {

// The peak resident size of `pid` in kB (VmHWM), or -1 when it cannot be read.
long peak_resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("VmHWM:")) continue;
    std::istringstream fields(line.substr(6));
    long kb = -1;
    fields >> kb;
    return kb;
  }
  return -1;
}

constexpr long kMaxGrowthKb = 100 * 1024;

TEST_F(DaemonCli, FloodingConnectorCommandsAreStoppedOrCutWithinBoundedMemory) {
  answer<response_data::Target>(
      {"host", "add", "c8", "--preset", "custom", "--exec-cmd", "yes", "--attach-cmd", "cat"});
  auto daemon = home_.pid_from_lock();
  ASSERT_TRUE(daemon.has_value());
  const long before = peak_resident_kb(*daemon);
  ASSERT_GT(before, 0);

  auto listing = refusal({"fs", "ls", "c8:/"});
  EXPECT_EQ(listing.message,
            "remote command on 'c8' failed (exit None): the command printed more than 16 MiB on "
            "standard output and was stopped");
  const long after_out = peak_resident_kb(*daemon);

  // Ends by itself after 200 MB on standard error; the error quotes only its start.
  answer<response_data::Target>({"host", "add", "c9", "--preset", "custom", "--exec-cmd",
                                 "yes e | head -c 200000000 >&2; exit 1", "--attach-cmd", "cat"});
  auto noisy = refusal({"fs", "ls", "c9:/"});
  EXPECT_TRUE(noisy.message.starts_with("remote command on 'c9' failed (exit Some(1)): e\ne\n"))
      << noisy.message.substr(0, 200);
  EXPECT_LE(noisy.message.size(), kMaxErrorBytes + 100);
  const long after_err = peak_resident_kb(*daemon);

  RecordProperty("peak_kb_before", std::to_string(before));
  RecordProperty("peak_kb_after_stdout_flood", std::to_string(after_out));
  RecordProperty("peak_kb_after_stderr_flood", std::to_string(after_err));
  EXPECT_LT(after_out - before, kMaxGrowthKb);
  EXPECT_LT(after_err - before, kMaxGrowthKb);
}

}  // namespace
}  // namespace wexl::testing
