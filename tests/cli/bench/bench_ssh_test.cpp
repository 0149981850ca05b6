// The benchmark's SSH figures against the loopback sshd: plain round trips, the control
// connection opened once and reused, its directory gone afterwards, and a host that cannot be
// reached ending the run with the transport's error.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "cli/bench/bench.h"
#include "support/process_util.h"
#include "support/skip.h"
#include "support/sshd_fixture.h"
#include "support/temp_dir.h"

namespace wexl::cli {
namespace {

namespace stdfs = std::filesystem;
using wexl::testing::ScopedEnv;
using wexl::testing::SshdFixture;

std::set<std::string> bench_control_dirs() {
  std::set<std::string> names;
  for (const auto& entry : stdfs::directory_iterator("/tmp")) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("wexl-b-")) names.insert(name);
  }
  return names;
}

// Whether every control directory made since `before` is gone. Runs of the other case of this
// file may overlap (ctest runs cases in parallel), and so may those of another build's suite
// running at once, whose whole benchmark takes tens of seconds on a loaded machine: their
// directories are given time to go. Ours has gone at once when the run cleaned up.
bool no_new_control_dirs(const std::set<std::string>& before) {
  return testing::wait_until(
      [&] {
        auto now = bench_control_dirs();
        return std::includes(before.begin(), before.end(), now.begin(), now.end());
      },
      120000);
}

// Processes whose command line names a benchmark control directory (a live master shows its
// socket path there). A process may end while its command line is read: read_file then answers
// what it got, where reading through a stream buffer's iterator would throw.
int bench_master_processes() {
  int count = 0;
  for (const auto& entry : stdfs::directory_iterator("/proc")) {
    if (testing::read_file(entry.path() / "cmdline").find("/tmp/wexl-b-") != std::string::npos) {
      ++count;
    }
  }
  return count;
}

class BenchSsh : public ::testing::Test {
 protected:
  std::unique_ptr<SshdFixture> sshd;
  std::unique_ptr<ScopedEnv> path_env;

  void SetUp() override {
    sshd = std::make_unique<SshdFixture>();
    WEXL_REQUIRE_SSHD(*sshd);
    path_env = std::make_unique<ScopedEnv>(
        "PATH", sshd->bin_dir().string() + ":" + testing::env_or("PATH", "/usr/bin:/bin"));
  }
};

TEST_F(BenchSsh, AddsThreeSshFiguresLastAndClosesTheControlConnection) {
  auto before = bench_control_dirs();
  int masters_before = bench_master_processes();
  for (uint64_t samples : {0u, 3u}) {
    // Budgets any machine meets: the local figures' speed is not what this test checks.
    auto report = run_bench(
        BenchOptions{.ssh_host = SshdFixture::kAlias,
                     .samples = samples,
                     .budgets = {.cold_launch_ms = 1e9, .warm_switch_ms = 1e9, .echo_ms = 1e9}});
    ASSERT_TRUE(report.has_value()) << error_text(report.error()) << "\n" << sshd->sshd_log();
    ASSERT_EQ(report->metrics.size(), 7u);
    const uint64_t m = std::max<uint64_t>(samples, 1);
    struct Expected {
      const char* name;
      uint64_t samples;
    };
    const Expected ssh[] = {
        {"ssh_plain_baseline", m}, {"ssh_controlmaster_cold", 1}, {"ssh_controlmaster_reused", m}};
    for (size_t i = 0; i < 3; ++i) {
      const BenchMetric& metric = report->metrics[4 + i];
      EXPECT_EQ(metric.name, ssh[i].name);
      EXPECT_EQ(metric.samples, ssh[i].samples) << metric.name;
      EXPECT_EQ(metric.budget, std::nullopt);
      EXPECT_TRUE(metric.passed);
      EXPECT_GT(metric.p50, 0);
    }
    EXPECT_EQ(report->metrics[3].samples, kMinLocalSamples);
    EXPECT_TRUE(report->all_passed);
  }
  // The control directory (and with it the master's socket) does not outlive the run.
  EXPECT_TRUE(no_new_control_dirs(before));
  EXPECT_TRUE(
      testing::wait_until([&] { return bench_master_processes() <= masters_before; }, 30000))
      << "a control master outlived the run";
}

TEST_F(BenchSsh, UnreachableHostEndsTheRunWithTheSshError) {
  auto before = bench_control_dirs();
  sshd->stop_sshd();
  auto report = run_bench(BenchOptions{.ssh_host = SshdFixture::kAlias, .samples = 1});
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().code, ErrorCode::disconnected) << error_text(report.error());
  EXPECT_TRUE(no_new_control_dirs(before));
}

}  // namespace
}  // namespace wexl::cli
