#pragma once
// The latency benchmark: measures the Rule 04 budgets (cold start to a selectable host, warm tab
// switch among 20 panes, keyboard input to its echo in the grid) and, for a named SSH host, the
// cost of round trips with and without a shared control connection. It runs in the command-line
// process on throw-away state and never contacts or starts the daemon.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cli/parsed_command.h"
#include "proto/error.h"

namespace wexl::cli {

// One metric's result; percentiles in milliseconds.
struct BenchMetric {
  std::optional<double> budget;  // p95 budget, for budgeted metrics only
  std::string name;
  uint64_t samples = 0;
  double p50 = 0;
  double p95 = 0;
  double p99 = 0;
  bool passed = true;

  bool operator==(const BenchMetric&) const = default;
};

struct BenchReport {
  std::optional<double> load_avg_1m;
  std::string hardware;
  std::vector<BenchMetric> metrics;
  uint64_t active_panes = 20;
  bool cold_cache = false;  // no cold-cache mode exists
  bool all_passed = true;

  bool operator==(const BenchReport&) const = default;
};

// The p95 budgets in milliseconds. Tests set impossible ones to see a failing report.
struct BenchBudgets {
  double cold_launch_ms = 300;
  double warm_switch_ms = 50;
  double echo_ms = 17;
};

struct BenchOptions {
  std::optional<std::string> ssh_host;
  uint64_t samples = 60;
  BenchBudgets budgets;
};

inline constexpr uint64_t kMinLocalSamples = 20;
inline constexpr uint64_t kWarmPanes = 20;

// Runs every phase in order; the first failure ends the run without a report.
std::expected<BenchReport, StructuredError> run_bench(const BenchOptions& options);

// The `bench` command: runs the benchmark, prints the report and gives the exit status (1 in
// JSON mode when a budget failed). Without JSON a failed budget is returned as the error.
std::expected<int, StructuredError> run_bench(const BenchCommand& command, bool json);

// Nearest-rank percentiles of `samples`; passed when there is no budget or p95 is within it.
BenchMetric latency_stats(std::string name, std::vector<double> samples,
                          std::optional<double> budget);

// Milliseconds from `start` to `end` on the monotonic clock; 0 when `end` is earlier.
double elapsed_ms(std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point end);

}  // namespace wexl::cli
