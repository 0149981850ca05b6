#pragma once
// The SSH phase of the benchmark: plain `ssh` round trips against round trips over a shared
// control connection, first when it is opened and then reused.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "proto/error.h"

namespace wexl::cli {

struct SshSamples {
  std::vector<double> plain_ms;
  std::vector<double> master_cold_ms;  // always one sample
  std::vector<double> master_reused_ms;
};

// Runs `true` on `host` `count` times with plain ssh, once through a new transport (opening its
// control connection) and `count` more times over that connection, which is closed at the end.
std::expected<SshSamples, StructuredError> measure_ssh(const std::string& host, uint64_t count);

}  // namespace wexl::cli
