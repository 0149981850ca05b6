/*
 * Runs the benchmark phases in a fixed order: cold launch, warm switch, local PTY echo, then the
 * SSH phase only when a host is named. Each phase's sample list becomes one metric with
 * nearest-rank percentiles, and the metrics are gathered into a report with the host facts and an
 * overall pass flag. An error in any phase returns at once, and the metrics already gathered are
 * dropped. The command entry point runs with the default budgets and leaves the printing and the
 * exit status to print_bench.
 */
#include "cli/bench/bench.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdlib>
#include <filesystem>

#include "cli/bench/bench_host.h"
#include "cli/bench/bench_local.h"
#include "cli/bench/bench_pty.h"
#include "cli/bench/bench_report.h"
#include "cli/bench/bench_ssh.h"

namespace wexl::cli {
namespace {

// The system temporary directory: TMPDIR when set, else /tmp.
std::filesystem::path temp_dir() {
  // An empty TMPDIR counts as unset.
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
}

}  // namespace

double elapsed_ms(std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point end) {
  if (end < start) return 0;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  // Whole seconds and the remainder are converted separately, so a large count keeps its
  // nanosecond fraction. For example, 1'500'000'123 ns gives 1 + 0.500000123 s, which is
  // 1500.000123 ms.
  double seconds = static_cast<double>(ns / 1'000'000'000) +
                   static_cast<double>(ns % 1'000'000'000) / 1'000'000'000.0;
  return seconds * 1000.0;
}

BenchMetric latency_stats(std::string name, std::vector<double> samples,
                          std::optional<double> budget) {
  // std::strong_order gives a total order even when a sample is NaN, which a plain operator<
  // comparison would not.
  std::sort(samples.begin(), samples.end(),
            [](double a, double b) { return std::strong_order(a, b) < 0; });
  BenchMetric metric{.budget = budget, .name = std::move(name), .samples = samples.size()};
  if (!samples.empty()) {
    auto rank = [&](double q) {
      // Nearest rank uses index = ceil(n*q) - 1. With 60 samples, p95 takes ceil(57) - 1 = 56, the
      // 57th smallest. With 20 samples, p99 takes ceil(19.8) - 1 = 19, the largest. The clamp
      // keeps the index inside the vector.
      double index = std::ceil(static_cast<double>(samples.size()) * q) - 1;
      index = std::clamp(index, 0.0, static_cast<double>(samples.size() - 1));
      return samples[static_cast<size_t>(index)];
    };
    metric.p50 = rank(0.50);
    metric.p95 = rank(0.95);
    metric.p99 = rank(0.99);
  }
  // A p95 that is not a number compares false and so fails its budget.
  metric.passed = !budget || metric.p95 <= *budget;
  return metric;
}

std::expected<BenchReport, StructuredError> run_bench(const BenchOptions& options) {
  // Local phases take at least kMinLocalSamples and the SSH phase at least one sample, so a
  // request of 0 gives 20 local samples and 1 remote sample.
  const uint64_t local = std::max(options.samples, kMinLocalSamples);
  const uint64_t remote = std::max<uint64_t>(options.samples, 1);
  const BenchBudgets& budgets = options.budgets;

  HostFacts facts = probe_host();
  BenchReport report{.load_avg_1m = facts.load_avg_1m, .hardware = hardware_line(facts)};

  auto cold = measure_cold_launch(temp_dir(), local);
  if (!cold) return std::unexpected(cold.error());
  report.metrics.push_back(
      latency_stats("cold_launch_to_selectable_host", std::move(*cold), budgets.cold_launch_ms));

  report.metrics.push_back(latency_stats("warm_tab_switch_20_panes", measure_warm_switch(local),
                                         budgets.warm_switch_ms));

  auto pty = measure_local_pty(local);
  if (!pty) return std::unexpected(pty.error());
  // Input hand-over time carries no budget, so it can never fail the run; the echo metric next to
  // it is the budgeted one.
  report.metrics.push_back(
      latency_stats("local_pty_input_to_write", std::move(pty->input_ms), std::nullopt));
  report.metrics.push_back(
      latency_stats("local_pty_echo_to_render_grid", std::move(pty->echo_ms), budgets.echo_ms));

  if (options.ssh_host) {
    auto ssh = measure_ssh(*options.ssh_host, remote);
    if (!ssh) return std::unexpected(ssh.error());
    report.metrics.push_back(
        latency_stats("ssh_plain_baseline", std::move(ssh->plain_ms), std::nullopt));
    report.metrics.push_back(
        latency_stats("ssh_controlmaster_cold", std::move(ssh->master_cold_ms), std::nullopt));
    report.metrics.push_back(
        latency_stats("ssh_controlmaster_reused", std::move(ssh->master_reused_ms), std::nullopt));
  }

  report.active_panes = kWarmPanes;
  report.cold_cache = false;
  // The three budgeted local metrics are always present once this line is reached, so the list is
  // never empty here.
  report.all_passed = std::all_of(report.metrics.begin(), report.metrics.end(),
                                  [](const BenchMetric& m) { return m.passed; });
  return report;
}

std::expected<int, StructuredError> run_bench(const BenchCommand& command, bool json) {
  // Only the host and the sample count come from the command; the budgets keep their BenchBudgets
  // defaults.
  auto report = run_bench(BenchOptions{.ssh_host = command.ssh_host, .samples = command.samples});
  if (!report) return std::unexpected(report.error());
  return print_bench(*report, json);
}

}  // namespace wexl::cli
