#pragma once
// Runs one external command with captured output under a whole-second deadline. Every command
// whose output this program reads (ssh, connector exec commands, lifecycle hooks, the window's
// git and curl) goes through here, so here is where that output is bounded.
//
// The calling thread writes the input and reads both outputs as the child takes and prints
// them, and returns as soon as the child ends. A process the child left running (on purpose, as
// a hook may start a service) is not stopped for it and may go on writing into the output it
// inherited: that is read and dropped by one thread shared by every call, and a pipe that floods
// (over 16 MiB within a minute) is closed, so such a writer ends at its next write.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ssh/ssh_error.h"
#include "ssh/unique_fd.h"

namespace wexl {

// Standard output is an answer read whole. The largest real one is a listing of a very large
// folder, and a listing that reaches anyone fits the daemon's 2 MiB frame line, which is larger
// than its raw form; eight times that leaves room for a provision command's log too. A child
// printing past this is stopped: what it prints is no answer.
inline constexpr size_t kMaxOutputBytes = 16 * 1024 * 1024;
// Standard error is only quoted and searched for known failures, which show in its start. A child
// printing past this is not stopped (chatty tools still succeed); the rest is read and dropped.
inline constexpr size_t kMaxErrorBytes = 64 * 1024;

// How much of each stream a run keeps.
struct OutputLimits {
  size_t out_bytes = kMaxOutputBytes;
  size_t err_bytes = kMaxErrorBytes;
};

// A finished child: its wait status and what it wrote, within the limits.
struct CommandOutput {
  int status = 0;   // raw wait status
  std::string out;  // standard output bytes
  std::string err;  // the start of standard error
  // Standard output went past its limit: the child was stopped and `out` is only its start.
  bool out_overflowed = false;

  // Exited with 0 and printed within the limit.
  bool success() const;
  // The exit code when the child exited normally; none when a signal ended it.
  std::optional<int> exit_code() const;
};

// A prepared child: the program (a path, or a name looked up on the search path), its
// arguments (without the program itself) and the variables that replace the inherited ones.
struct ChildCommand {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
};

namespace ssh::transport {

// Starts `command` with standard output and error captured and `input` (if any) on standard
// input. Returns the output once the child ends (what it wrote before it ended), or none when
// `timeout_secs` passed first: the child's whole process group is then killed.
// Standard output past `limits.out_bytes` kills the group at once and returns with
// `out_overflowed`; standard error keeps its first `limits.err_bytes`.
std::expected<std::optional<CommandOutput>, SshError> output_with_deadline(
    const ChildCommand& command, std::optional<std::string_view> input, uint64_t timeout_secs,
    const OutputLimits& limits = {});

// The error of a run whose output passed its limit; `host` names the target as other errors do.
SshError output_overflow_error(std::string host);

}  // namespace ssh::transport
}  // namespace wexl
