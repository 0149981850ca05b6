// Host probe and directory listing against an SSH host served by the loopback sshd, through the
// real binary and daemon: reachable, then marked unreachable once the server is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/daemon_cli_fixture.h"
#include "support/skip.h"
#include "support/sshd_fixture.h"

namespace wexl::testing {
namespace {

class HostSsh : public DaemonCli {
 protected:
  void SetUp() override {
    sshd_ = std::make_unique<SshdFixture>();
    WEXL_REQUIRE_SSHD(*sshd_);
    path_ = sshd_->bin_dir().string() + ":/usr/bin:/bin";
  }
  void TearDown() override { home_.stop_all(); }

  std::unique_ptr<SshdFixture> sshd_;
};

TEST_F(HostSsh, ProbeListAndUnreachableMark) {
  const std::string alias = SshdFixture::kAlias;
  auto added = answer<response_data::Target>({"host", "add", alias, "--name", "Loop"});
  EXPECT_EQ(added.value.id.str(), "hst_ssh_" + alias);

  auto probed = answer<response_data::Target>({"host", "probe", "Loop"});
  EXPECT_TRUE(std::holds_alternative<host_availability::Available>(probed.value.availability))
      << json::to_json(probed.value.availability) << "\n"
      << sshd_->sshd_log();

  auto listing = answer<response_data::DirEntries>({"fs", "ls", alias + ":/"});
  EXPECT_EQ(listing.target_id, added.value.id);
  EXPECT_EQ(listing.path, "/");
  bool has_tmp = false;
  for (const auto& entry : listing.entries)
    has_tmp = has_tmp || (entry.name == "tmp" && entry.is_dir);
  EXPECT_TRUE(has_tmp);

  auto no_hook = refusal({"host", "up", alias});
  EXPECT_EQ(no_hook.message, "target 'Loop' has no provision_cmd configured");
  EXPECT_EQ(no_hook.hint,
            "Configure one: wexl host config " + alias + " --provision-cmd \"<start command>\"");

  auto no_stop = refusal({"host", "down", alias, "--idempotency-key", "d1"});
  EXPECT_EQ(no_stop.message, "target 'Loop' has no teardown_cmd configured");
  EXPECT_EQ(no_stop.hint,
            "Configure one: wexl host config " + alias + " --teardown-cmd \"<stop command>\"");
  EXPECT_EQ(idempotency_rows("host_down", "d1"), 0);

  // With the listener gone a host without a control connection yet cannot be reached: the
  // listing and the probe fail and leave it unreachable with the transport's reason.
  const std::string other = SshdFixture::kNoTmuxAlias;
  answer<response_data::Target>({"host", "add", other});
  sshd_->stop_sshd();
  auto failed = refusal({"fs", "ls", other + ":/"});
  EXPECT_EQ(failed.code, ErrorCode::disconnected) << failed.message;
  EXPECT_TRUE(failed.retryable);
  auto after_listing = snapshot().targets;
  auto stored = std::find_if(after_listing.begin(), after_listing.end(),
                             [&](const TargetSummary& t) { return t.display_name == other; });
  ASSERT_NE(stored, after_listing.end());
  EXPECT_TRUE(std::holds_alternative<host_availability::Unreachable>(stored->availability));

  auto unreachable = answer<response_data::Target>({"host", "probe", other});
  auto* reason = std::get_if<host_availability::Unreachable>(&unreachable.value.availability);
  ASSERT_NE(reason, nullptr);
  EXPECT_FALSE(reason->reason.empty());
  EXPECT_EQ(reason->reason.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace wexl::testing
