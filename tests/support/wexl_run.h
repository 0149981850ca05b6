#pragma once
// Runs the real `wexl` binary as a user would: given arguments, environment and standard
// input, with standard output and standard error kept apart, under a bounded wait.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wexl::testing {

struct WexlRun {
  int exit_code = -1;  // -1 when it did not end in time or was killed by a signal
  std::string out;
  std::string err;
};

// The executable the build recorded for the tests.
std::string wexl_binary();

// Runs `binary` with `args`. The environment is the test's own with `env` applied on top
// (a nullopt value removes the variable).
// This process's environment with `env` applied (a value sets, nullopt removes), as "NAME=value".
std::vector<std::string> merged_environment(
    const std::map<std::string, std::optional<std::string>>& env);

WexlRun run_wexl(const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& env = {},
                 const std::string& stdin_text = "", int timeout_ms = 120000);

}  // namespace wexl::testing
