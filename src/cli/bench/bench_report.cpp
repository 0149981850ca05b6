/*
 * Turns a BenchReport into either a fixed-width text table or a JSON envelope, writes it to
 * standard output, and maps the outcome to an exit status. The JSON side nests write_report,
 * write_metric and write_real, and turns absent or non-finite numbers into null. bench_envelope
 * ties ok to all_passed and attaches the budget error only on failure. print_bench chooses the
 * form: JSON reports a failure inside the envelope and returns status 1, while text returns the
 * budget error for the caller to report.
 */
#include "cli/bench/bench_report.h"

#include <fmt/format.h>

#include <cmath>

#include "cli/print.h"
#include "proto/json_writer.h"

namespace wexl::cli {
namespace {

// Reals in their shortest exact form; JSON has no place for infinities or NaN.
void write_real(json::Writer& w, double value) {
  if (std::isfinite(value)) {
    w.floating(value);
  } else {
    w.null();
  }
}

// An absent value and a non-finite one both become null, so a reader of the JSON cannot tell them
// apart.
void write_optional_real(json::Writer& w, const std::optional<double>& value) {
  if (value) {
    write_real(w, *value);
  } else {
    w.null();
  }
}

void write_metric(json::Writer& w, const BenchMetric& m) {
  w.begin_object();
  w.key("name");
  w.string(m.name);
  w.key("samples");
  w.unsigned_int(m.samples);
  w.key("budget_p95_ms");
  write_optional_real(w, m.budget);
  w.key("p50_ms");
  write_real(w, m.p50);
  w.key("p95_ms");
  write_real(w, m.p95);
  w.key("p99_ms");
  write_real(w, m.p99);
  w.key("passed");
  w.boolean(m.passed);
  w.end_object();
}

// Keys are written in this order, and metrics keep the order of r.metrics.
void write_report(json::Writer& w, const BenchReport& r) {
  w.begin_object();
  w.key("hardware");
  w.string(r.hardware);
  w.key("active_panes");
  w.unsigned_int(r.active_panes);
  w.key("load_avg_1m");
  write_optional_real(w, r.load_avg_1m);
  w.key("cold_cache");
  w.boolean(r.cold_cache);
  w.key("metrics");
  w.begin_array();
  for (const BenchMetric& m : r.metrics) write_metric(w, m);
  w.end_array();
  w.key("all_passed");
  w.boolean(r.all_passed);
  w.end_object();
}

// The name is padded to at least 34 columns and is never cut; percentiles are right-aligned in 6
// columns with two decimals. For example, p50 1.5 prints as "p50=  1.50ms", a budget of 50 prints
// "(<= 50.0 ms)" and no budget prints "(-)".
std::string metric_line(const BenchMetric& m) {
  std::string budget = m.budget ? fmt::format("<= {:.1f} ms", *m.budget) : "-";
  return fmt::format("  [{}] {:<34} n={:<3} p50={:>6.2f}ms p95={:>6.2f}ms p99={:>6.2f}ms ({})\n",
                     m.passed ? "PASS" : "FAIL", m.name, m.samples, m.p50, m.p95, m.p99, budget);
}

}  // namespace

// Both output paths use this one error, so JSON and text report the same code and message.
StructuredError budget_failure_error() {
  return make_error(ErrorCode::io, "one or more Rule 04 p95 latency budgets failed", true);
}

BenchEnvelope bench_envelope(const BenchReport& report) {
  // data points at the caller's report, so the envelope must not outlive it.
  BenchEnvelope envelope{.ok = report.all_passed, .data = &report};
  if (!report.all_passed) envelope.error = budget_failure_error();
  return envelope;
}

std::string bench_human_text(const BenchReport& r) {
  std::string load = r.load_avg_1m ? fmt::format("{:.2f}", *r.load_avg_1m) : "n/a";
  std::string out = fmt::format("wexl bench \u2014 {}\n", r.hardware);
  out += fmt::format("load: {} warm panes, loadavg(1m) {}, {} page cache\n", r.active_panes, load,
                     r.cold_cache ? "cold" : "warm");
  for (const BenchMetric& m : r.metrics) out += metric_line(m);
  return out;
}

std::string bench_envelope_text(const BenchEnvelope& envelope) {
  // The callback captures envelope by reference and is only valid while this call runs; a null
  // data pointer writes JSON null.
  DataWriter data = [&](json::Writer& w) {
    if (envelope.data) {
      write_report(w, *envelope.data);
    } else {
      w.null();
    }
  };
  // The shared envelope derives ok from the presence of the error, which matches ok here.
  return envelope_text(&data, envelope.error ? &*envelope.error : nullptr);
}

std::expected<void, StructuredError> print_bench_human(const BenchReport& report) {
  return write_stdout(bench_human_text(report));
}

std::expected<void, StructuredError> write_bench_envelope(const BenchEnvelope& envelope) {
  return write_stdout(bench_envelope_text(envelope));
}

std::expected<int, StructuredError> print_bench(const BenchReport& report, bool json) {
  if (json) {
    BenchEnvelope envelope = bench_envelope(report);
    if (auto written = write_bench_envelope(envelope); !written) {
      return std::unexpected(written.error());
    }
    return envelope.ok ? 0 : 1;
  }
  if (auto written = print_bench_human(report); !written) return std::unexpected(written.error());
  // The table is printed before the error returns, so it appears ahead of the caller's error line.
  if (!report.all_passed) return std::unexpected(budget_failure_error());
  return 0;
}

}  // namespace wexl::cli
