#pragma once
// How the benchmark's report reaches people and scripts: a fixed-width text table, or one JSON
// envelope whose `ok` and `error` say whether every latency budget held.

#include <expected>
#include <string>

#include "cli/bench/bench.h"
#include "proto/error.h"

namespace wexl::cli {

// The envelope of a report: ok is all_passed; error is the budget failure when it is false.
struct BenchEnvelope {
  uint32_t schema_version = 1;
  bool ok = true;
  const BenchReport* data = nullptr;
  std::optional<StructuredError> error;
};

// io, "one or more Rule 04 p95 latency budgets failed", retryable, no hint.
StructuredError budget_failure_error();

BenchEnvelope bench_envelope(const BenchReport& report);

// The text form and the JSON form (indented, ending in one line feed).
std::string bench_human_text(const BenchReport& report);
std::string bench_envelope_text(const BenchEnvelope& envelope);

// Both write to standard output in one piece; a failed write is an io error.
std::expected<void, StructuredError> print_bench_human(const BenchReport& report);
std::expected<void, StructuredError> write_bench_envelope(const BenchEnvelope& envelope);

// Prints the report and gives the exit status: with `json` 0 or 1 by whether every budget held
// (the envelope is the only report of a failure); without it 0, or the budget failure as error.
std::expected<int, StructuredError> print_bench(const BenchReport& report, bool json);

}  // namespace wexl::cli
