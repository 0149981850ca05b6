// The benchmark's report: the text table's widths, the JSON envelope's members and numbers, and
// the exit status a failed budget gives in each mode.

#include "cli/bench/bench_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "support/process_util.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"

namespace wexl::cli {
namespace {

using wexl::testing::StdoutCapture;

// Two passing metrics, one with a 300 ms budget and one with none, plus a load average. The text
// and JSON tests below expect exactly these values.
BenchReport sample_report() {
  BenchReport r;
  r.load_avg_1m = 2.05;
  r.hardware = "Mac14,2, Apple M2 (8 cores, 16 GiB RAM, macOS)";
  r.metrics = {
      {.budget = 300.0,
       .name = "cold_launch_to_selectable_host",
       .samples = 20,
       .p50 = 1.234,
       .p95 = 2.5,
       .p99 = 12.3456,
       .passed = true},
      {.budget = std::nullopt,
       .name = "local_pty_input_to_write",
       .samples = 20,
       .p50 = 0.01,
       .p95 = 0.02,
       .p99 = 0.03,
       .passed = true},
  };
  r.all_passed = true;
  return r;
}

BenchReport failing_report() {
  BenchReport r = sample_report();
  // The appended echo metric fails its 17 ms budget, and its values are wider than the columns:
  // p95 1234.5 and n=120.
  r.metrics.push_back({.budget = 17.0,
                       .name = "local_pty_echo_to_render_grid",
                       .samples = 120,
                       .p50 = 900,
                       .p95 = 1234.5,
                       .p99 = 1300,
                       .passed = false});
  r.all_passed = false;
  return r;
}

// Names are padded to 35 characters and n= to three, and each percentile prints as six-wide with
// two decimals, so 12.3456 shows as 12.35. The budget gets one decimal, or "-" when absent.
TEST(BenchText, HeaderAndFixedWidthMetricLines) {
  EXPECT_EQ(bench_human_text(sample_report()),
            "wexl bench \u2014 Mac14,2, Apple M2 (8 cores, 16 GiB RAM, macOS)\n"
            "load: 20 warm panes, loadavg(1m) 2.05, warm page cache\n"
            "  [PASS] cold_launch_to_selectable_host     n=20  p50=  1.23ms p95=  2.50ms "
            "p99= 12.35ms (<= 300.0 ms)\n"
            "  [PASS] local_pty_input_to_write           n=20  p50=  0.01ms p95=  0.02ms "
            "p99=  0.03ms (-)\n");
}

TEST(BenchText, WideValuesPushTheLineAndMissingLoadReadsNa) {
  BenchReport r = failing_report();
  r.load_avg_1m = 1.5;
  std::string text = bench_human_text(r);
  EXPECT_NE(text.find("loadavg(1m) 1.50, warm"), std::string::npos);
  // The widths are minimums: "1234.50" takes seven characters and "n=120" fills its column, so the
  // line grows instead of truncating.
  EXPECT_NE(text.find("  [FAIL] local_pty_echo_to_render_grid      n=120 p50=900.00ms "
                      "p95=1234.50ms p99=1300.00ms (<= 17.0 ms)\n"),
            std::string::npos)
      << text;
  // With no load figure the load line reads "n/a", and cold_cache switches the wording to "cold
  // page cache".
  r.load_avg_1m = std::nullopt;
  r.cold_cache = true;
  EXPECT_NE(bench_human_text(r).find("loadavg(1m) n/a, cold page cache\n"), std::string::npos);
}

TEST(BenchJson, PassingEnvelopeMembersInOrder) {
  // Members come in a fixed order, and data values are written as given rather than rounded: 1.234
  // stays 1.234. The 300 budget is written as 300.0 and a missing budget as null. sample_report
  // sets neither active_panes nor cold_cache, so 20 and false are the report's defaults.
  const std::string expected = R"json({
  "schema_version": 1,
  "ok": true,
  "data": {
    "hardware": "Mac14,2, Apple M2 (8 cores, 16 GiB RAM, macOS)",
    "active_panes": 20,
    "load_avg_1m": 2.05,
    "cold_cache": false,
    "metrics": [
      {
        "name": "cold_launch_to_selectable_host",
        "samples": 20,
        "budget_p95_ms": 300.0,
        "p50_ms": 1.234,
        "p95_ms": 2.5,
        "p99_ms": 12.3456,
        "passed": true
      },
      {
        "name": "local_pty_input_to_write",
        "samples": 20,
        "budget_p95_ms": null,
        "p50_ms": 0.01,
        "p95_ms": 0.02,
        "p99_ms": 0.03,
        "passed": true
      }
    ],
    "all_passed": true
  },
  "error": null
}
)json";
  EXPECT_EQ(bench_envelope_text(bench_envelope(sample_report())), expected);
}

TEST(BenchJson, FailingEnvelopeCarriesTheBudgetError) {
  BenchReport r = failing_report();
  r.load_avg_1m = std::nullopt;
  // An infinite p99 cannot be written as a JSON number, so it comes out as null.
  r.metrics[0].p99 = INFINITY;
  BenchEnvelope envelope = bench_envelope(r);
  EXPECT_FALSE(envelope.ok);
  // The envelope refers to the caller's report by address; r must outlive envelope and the text
  // made from it.
  EXPECT_EQ(envelope.data, &r);
  ASSERT_TRUE(envelope.error.has_value());
  EXPECT_EQ(*envelope.error, budget_failure_error());
  EXPECT_EQ(budget_failure_error(),
            make_error(ErrorCode::io, "one or more Rule 04 p95 latency budgets failed", true));

  std::string text = bench_envelope_text(envelope);
  EXPECT_NE(text.find("\"ok\": false,"), std::string::npos);
  EXPECT_NE(text.find("\"load_avg_1m\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"p99_ms\": null,"), std::string::npos);  // not finite
  EXPECT_NE(text.find("\"all_passed\": false\n"), std::string::npos);
  const std::string tail = R"(  "error": {
    "code": "io",
    "message": "one or more Rule 04 p95 latency budgets failed",
    "retryable": true
  }
}
)";
  EXPECT_TRUE(text.ends_with(tail)) << text;
}

// The text form returns 0 on success but hands back the budget failure as an error. The JSON form
// already reports ok false inside the envelope, so it returns status 1 instead. Either way the
// report is printed first.
TEST(BenchExit, StatusAndErrorByModeAndOutcome) {
  struct Case {
    bool json;
    bool failing;
    std::optional<int> status;  // none: the budget failure is returned as the error
    std::string_view output_start;
  };
  const Case cases[] = {
      {false, false, 0, "wexl bench \u2014 "},
      {false, true, std::nullopt, "wexl bench \u2014 "},
      {true, false, 0, "{\n  \"schema_version\": 1,\n  \"ok\": true,"},
      {true, true, 1, "{\n  \"schema_version\": 1,\n  \"ok\": false,"},
  };
  for (const auto& c : cases) {
    BenchReport r = c.failing ? failing_report() : sample_report();
    StdoutCapture out;
    auto result = print_bench(r, c.json);
    std::string text = out.text();
    EXPECT_TRUE(text.starts_with(c.output_start)) << text;
    if (c.status) {
      ASSERT_TRUE(result.has_value()) << c.json << c.failing;
      EXPECT_EQ(*result, *c.status);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), budget_failure_error());
      EXPECT_NE(text.find("[FAIL]"), std::string::npos);
    }
  }
}

// A real run whose echo budget cannot be met: the JSON envelope says so with status 1, the text
// form shows the FAIL line and hands back the budget failure.
TEST(BenchExit, ImpossibleBudgetOnARealRun) {
  wexl::testing::TempDir tmp;
  wexl::testing::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  wexl::testing::ScopedEnv home("HOME", tmp.path().string());
  // Asking for 0 samples still yields 20 (n=20 below). An echo budget of -1 can never be met,
  // because elapsed times are never negative. TMPDIR and HOME point at a private directory so the
  // run leaves nothing in the real ones.
  auto report = run_bench(BenchOptions{.samples = 0, .budgets = {.echo_ms = -1}});
  ASSERT_TRUE(report.has_value()) << error_text(report.error());
  {
    StdoutCapture out;
    EXPECT_EQ(print_bench(*report, true), 1);
    std::string text = out.text();
    EXPECT_NE(text.find("\"ok\": false,"), std::string::npos) << text;
    // The negative budget is written with one decimal like any other budget.
    EXPECT_NE(text.find("\"budget_p95_ms\": -1.0,"), std::string::npos) << text;
  }
  StdoutCapture out;
  auto human = print_bench(*report, false);
  EXPECT_NE(out.text().find("  [FAIL] local_pty_echo_to_render_grid      n=20 "),
            std::string::npos);
  ASSERT_FALSE(human.has_value());
  EXPECT_EQ(human.error(), budget_failure_error());
}

TEST(BenchExit, WriteFailureIsAnIoError) {
  int saved = ::dup(STDOUT_FILENO);
  ::close(STDOUT_FILENO);
  auto json = print_bench(sample_report(), true);
  auto human = print_bench(sample_report(), false);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ASSERT_FALSE(json.has_value());
  EXPECT_EQ(json.error().code, ErrorCode::io);
  // Only the JSON error's retryable flag is checked; the text form is checked for its code alone.
  EXPECT_TRUE(json.error().retryable);
  ASSERT_FALSE(human.has_value());
  EXPECT_EQ(human.error().code, ErrorCode::io);
}

}  // namespace
}  // namespace wexl::cli
