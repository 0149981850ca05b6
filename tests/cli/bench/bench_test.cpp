// The latency benchmark: its statistics, the machine facts it reports, and whole runs on this
// machine with small sample counts (budgets met, an impossible budget failing, no state left).

#include "cli/bench/bench.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <numeric>

#include "cli/bench/bench_host.h"
#include "cli/bench/bench_pty.h"
#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl::cli {
namespace {

namespace stdfs = std::filesystem;
using wexl::testing::ScopedEnv;
using wexl::testing::TempDir;

// Returns 1.0, 2.0, …, n, the input whose percentiles are easy to predict.
std::vector<double> one_to(int n) {
  std::vector<double> v(n);
  std::iota(v.begin(), v.end(), 1.0);
  return v;
}

TEST(LatencyStats, NearestRankPercentiles) {
  struct Case {
    std::vector<double> samples;
    double p50, p95, p99;
  };
  std::vector<double> shuffled = one_to(20);
  std::reverse(shuffled.begin(), shuffled.end());
  // These expectations follow the nearest rank ceil(p·n/100) on the sorted samples. For n=20, p95
  // is rank 19, giving 19, and p99 is ceil(19.8)=20. For {3,1,2}, p50 is rank 2, giving 2. Input
  // order does not matter, and an empty input gives 0 everywhere.
  const Case cases[] = {
      {{}, 0, 0, 0},
      {{5}, 5, 5, 5},
      {one_to(20), 10, 19, 20},
      {shuffled, 10, 19, 20},
      {one_to(100), 50, 95, 99},
      {{3, 1, 2}, 2, 3, 3},
  };
  for (const auto& c : cases) {
    BenchMetric m = latency_stats("x", c.samples, std::nullopt);
    EXPECT_EQ(m.samples, c.samples.size());
    EXPECT_EQ(m.p50, c.p50) << c.samples.size();
    EXPECT_EQ(m.p95, c.p95) << c.samples.size();
    EXPECT_EQ(m.p99, c.p99) << c.samples.size();
    // Without a budget a metric always passes.
    EXPECT_TRUE(m.passed);
  }
}

TEST(LatencyStats, BudgetComparesP95Inclusively) {
  // For 1..20, p95 is 19, so 19.0 passes and 18.9 fails.
  EXPECT_TRUE(latency_stats("x", one_to(20), 19.0).passed);  // p95 equals the budget
  EXPECT_FALSE(latency_stats("x", one_to(20), 18.9).passed);
  EXPECT_EQ(latency_stats("x", {1}, 17.0).budget, 17.0);
  // NaN sorts last in the total order; a NaN p95 never passes.
  std::vector<double> nan_heavy(20, std::nan(""));
  EXPECT_FALSE(latency_stats("x", nan_heavy, 1000.0).passed);
  // Sorted, this is 1, 2, NaN, and the p50 rank ceil(1.5)=2 picks 2.
  EXPECT_EQ(latency_stats("x", {std::nan(""), 2, 1}, std::nullopt).p50, 2);
}

// The result is fractional milliseconds with no truncation: 1500 µs gives 1.5, and 2 s plus 1 ns
// gives 2000.000001. An end before the start clamps to 0.
TEST(ElapsedMs, MillisecondsAndNeverNegative) {
  auto t0 = std::chrono::steady_clock::time_point(std::chrono::seconds(10));
  EXPECT_DOUBLE_EQ(elapsed_ms(t0, t0 + std::chrono::microseconds(1500)), 1.5);
  EXPECT_DOUBLE_EQ(elapsed_ms(t0, t0 + std::chrono::seconds(2) + std::chrono::nanoseconds(1)),
                   2000.000001);
  EXPECT_EQ(elapsed_ms(t0 + std::chrono::seconds(1), t0), 0);
}

TEST(HostFacts, ParsersOfSystemTexts) {
  // The first number is taken from either the braced form or the /proc/loadavg form. If the text
  // is empty, holds nothing after the brace, or starts with a non-number, the answer is nullopt.
  EXPECT_EQ(parse_load_avg("{ 2.05 1.98 1.77 }"), 2.05);
  EXPECT_EQ(parse_load_avg("0.52 0.58 0.59 1/467 12345\n"), 0.52);
  EXPECT_EQ(parse_load_avg(""), std::nullopt);
  EXPECT_EQ(parse_load_avg("{ }"), std::nullopt);
  EXPECT_EQ(parse_load_avg("{ high 1 2 }"), std::nullopt);

  // Only an optional single '+' and digits are accepted, with no spaces or sign '-'. One past
  // UINT64_MAX is rejected, not wrapped.
  EXPECT_EQ(parse_u64_decimal("17179869184"), 17179869184u);
  EXPECT_EQ(parse_u64_decimal("+42"), 42u);
  EXPECT_EQ(parse_u64_decimal("18446744073709551615"), UINT64_MAX);
  for (const char* bad : {"", "+", "-1", "12a", " 1", "18446744073709551616", "++1"}) {
    EXPECT_EQ(parse_u64_decimal(bad), std::nullopt) << bad;
  }

  std::string cpuinfo =
      "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) "
      "CPU @ 2.20GHz\nmodel\t\t: 79\n";
  EXPECT_EQ(proc_field(cpuinfo, "model name"), "Intel(R) Xeon(R) CPU @ 2.20GHz");
  // The key must match the whole field name: "model" does not match the "model name" line, and the
  // tab padding before ':' is skipped.
  EXPECT_EQ(proc_field(cpuinfo, "model"), "79");
  EXPECT_EQ(proc_field(cpuinfo, "flags"), std::nullopt);
  // kB are converted to GiB rounded down: 16318480 / 1048576 ≈ 15.56 gives 15. Unparsable text
  // gives 0.
  EXPECT_EQ(meminfo_total_gib("16318480 kB"), 15u);
  EXPECT_EQ(meminfo_total_gib("1048576 kB"), 1u);
  EXPECT_EQ(meminfo_total_gib("garbage"), 0u);

  EXPECT_EQ(
      hardware_line(
          {.model = "Mac14,2", .brand = "Apple M2", .cores = 8, .memory_gib = 16, .os = "macOS"}),
      "Mac14,2, Apple M2 (8 cores, 16 GiB RAM, macOS)");
}

TEST(HostFacts, ThisMachineIsDescribed) {
  HostFacts facts = probe_host();
  EXPECT_GE(facts.cores, 1u);
  EXPECT_FALSE(facts.brand.empty());
  EXPECT_FALSE(facts.model.empty());
#ifdef __linux__
  EXPECT_EQ(facts.os, "Linux");
  EXPECT_GT(facts.memory_gib, 0u);
  EXPECT_TRUE(facts.load_avg_1m.has_value());
#endif
  // sysctl answers nothing for a key it does not know, and nothing when it is missing.
  EXPECT_EQ(sysctl_value("wexl.no.such.key"), std::nullopt);
}

// A whole run in a private TMPDIR and HOME.
class BenchRun : public ::testing::Test {
 protected:
  // Members are built in declaration order, so tmp and home exist before the ScopedEnvs read their
  // paths. Destruction runs in reverse, which restores the environment before the directories go.
  TempDir tmp;
  TempDir home;
  ScopedEnv tmpdir_env{"TMPDIR", tmp.path().string()};
  ScopedEnv home_env{"HOME", home.path().string()};

  // A run counts as leaving state if any "wexl-bench-" entry remains in its TMPDIR.
  bool state_left_behind() const {
    for (const auto& entry : stdfs::directory_iterator(tmp.path())) {
      if (entry.path().filename().string().starts_with("wexl-bench-")) return true;
    }
    return false;
  }
};

// Whether a budget is met depends on the machine and its load, so the run is checked for what
// it reports, not for its speed: each metric passes exactly when its p95 is within its budget.
TEST_F(BenchRun, SmallRunReportsEveryMetricAgainstItsBudgetAndLeavesNoState) {
  // Even with a host configured in HOME's SSH config, a run without ssh_host reports only the four
  // local metrics.
  home.write(".ssh/config", "Host box\n  HostName 127.0.0.1\n");
  const char* names[] = {"cold_launch_to_selectable_host", "warm_tab_switch_20_panes",
                         "local_pty_input_to_write", "local_pty_echo_to_render_grid"};
  const std::optional<double> budgets[] = {300.0, 50.0, std::nullopt, 17.0};
  // A sample count of 0 is raised to kMinLocalSamples for every metric.
  auto report = run_bench(BenchOptions{.samples = 0});
  ASSERT_TRUE(report.has_value()) << error_text(report.error());
  EXPECT_FALSE(state_left_behind());
  ASSERT_EQ(report->metrics.size(), 4u);
  bool all = true;
  for (size_t i = 0; i < 4; ++i) {
    const BenchMetric& m = report->metrics[i];
    EXPECT_EQ(m.name, names[i]);
    EXPECT_EQ(m.samples, kMinLocalSamples) << m.name;
    EXPECT_EQ(m.budget, budgets[i]) << m.name;
    EXPECT_LE(m.p50, m.p95);
    EXPECT_LE(m.p95, m.p99);
    // A metric passes exactly when it has no budget or its p95 is at most that budget.
    EXPECT_EQ(m.passed, !budgets[i] || m.p95 <= *budgets[i]) << m.name;
    all = all && m.passed;
  }
  EXPECT_EQ(report->all_passed, all);
  EXPECT_GT(report->metrics[3].p50, 0);  // an echo takes time
  EXPECT_EQ(report->active_panes, 20u);
  EXPECT_FALSE(report->cold_cache);
  EXPECT_NE(report->hardware.find(" cores, "), std::string::npos) << report->hardware;
#ifdef __linux__
  EXPECT_TRUE(report->hardware.ends_with(" GiB RAM, Linux)")) << report->hardware;
#endif
}

TEST_F(BenchRun, SampleCountsAboveTheMinimumAreKept) {
  // A count above the minimum is used as given for every metric.
  auto report = run_bench(BenchOptions{.samples = 25});
  ASSERT_TRUE(report.has_value()) << error_text(report.error());
  for (const auto& m : report->metrics) EXPECT_EQ(m.samples, 25u) << m.name;
}

TEST_F(BenchRun, ImpossibleBudgetFailsOnlyItsMetric) {
  // The other budgets are so generous that any machine meets them: only the impossible one fails.
  auto report = run_bench(BenchOptions{
      .samples = 1, .budgets = {.cold_launch_ms = 1e9, .warm_switch_ms = 1e9, .echo_ms = -1}});
  ASSERT_TRUE(report.has_value()) << error_text(report.error());
  EXPECT_FALSE(report->all_passed);
  for (const auto& m : report->metrics) {
    EXPECT_EQ(m.passed, m.name != "local_pty_echo_to_render_grid") << m.name;
  }
}

TEST_F(BenchRun, UnwritableTempDirFailsAsIo) {
  // TMPDIR points beneath a regular file, so nothing can be created there and the run fails with a
  // retryable io error.
  ScopedEnv tmpdir{"TMPDIR", (tmp.path() / "missing-file" / "x").string()};
  tmp.write("missing-file", "not a directory");
  auto report = run_bench(BenchOptions{.samples = 0});
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().code, ErrorCode::io);
  EXPECT_TRUE(report.error().retryable);
}

TEST(PtyEcho, SilentSessionFailsAfterTwoSecondsOnTheFirstMarker) {
  auto channel = std::make_shared<ChunkChannel>();
  PtySpawnSpec spec{
      .program = "/bin/sh", .args = {"-c", "stty -echo; echo ready; exec sleep 30"}, .cwd = "/tmp"};
  auto session = PtyHandle::spawn(SessionId::generate(), 1, spec, true,
                                  std::make_shared<BenchPtySink>(channel));
  ASSERT_TRUE(session.has_value()) << pty_error_text(session.error());
  // Echo is off once the shell says so.
  std::string seen;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Chunks are collected in 100 ms waits until "ready" arrives or 5 s pass, so sampling starts
  // only after echo is off.
  while (seen.find("ready") == std::string::npos && std::chrono::steady_clock::now() < until) {
    if (auto chunk = channel->receive_for(std::chrono::milliseconds(100))) {
      seen.append(chunk->begin(), chunk->end());
    }
  }
  ASSERT_NE(seen.find("ready"), std::string::npos) << seen;

  auto t0 = std::chrono::steady_clock::now();
  // sample_pty_echo waits 2 s for the first marker and then gives up; the bounds below allow up to
  // 500 ms of slack.
  auto samples = sample_pty_echo(*session, *channel, 3);
  auto waited = std::chrono::steady_clock::now() - t0;
  // The child is reaped before the ASSERTs, which return early on failure and would otherwise skip
  // this.
  reap_child(session->child_slot());
  ASSERT_FALSE(samples.has_value());
  EXPECT_EQ(samples.error(),
            make_error(ErrorCode::io, "PTY echo of marker M000X not seen within 2 s", true));
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
}

TEST(PtyEcho, MarkersCountUpAndEchoTimesAreRecorded) {
  auto samples = measure_local_pty(12);
  ASSERT_TRUE(samples.has_value()) << error_text(samples.error());
  EXPECT_EQ(samples->input_ms.size(), 12u);
  EXPECT_EQ(samples->echo_ms.size(), 12u);
  // Each marker's echo is seen only after its write, so for every index the echo time is at least
  // the input time.
  for (size_t i = 0; i < 12; ++i) EXPECT_GE(samples->echo_ms[i], samples->input_ms[i]);
}

}  // namespace
}  // namespace wexl::cli
