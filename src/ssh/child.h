#pragma once
// Runs one external command with captured output under a whole-second deadline. Every command
// of the remote layer (ssh, connector exec commands, lifecycle hooks) goes through here.
//
// Threads: a command's input feeder and its two output drains are not joined (a process that
// escaped the killed group may hold a pipe open past the deadline). Each owns its pipe and
// shares only its own buffer, by reference count, with the caller: they touch nothing that
// process exit destroys.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ssh/ssh_error.h"
#include "ssh/unique_fd.h"

namespace wexl {

// A finished child: its wait status and everything it wrote.
struct CommandOutput {
  int status = 0;   // raw wait status
  std::string out;  // standard output bytes
  std::string err;  // standard error bytes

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

// What a drain worker shares with its caller.
struct DrainState {
  std::mutex mutex;  // guards bytes and done
  std::condition_variable ended;
  std::string bytes;
  bool done = false;
};

// Body of a worker thread: reads `pipe` to its end into `state`, then signals `done`.
void drain_pipe(UniqueFd pipe, std::shared_ptr<DrainState> state);

// Starts `command` with standard output and error captured and `input` (if any) on standard
// input. Returns the output once the child ends, or none when `timeout_secs` passed first: the
// child's whole process group is then killed, so helpers it started cannot keep the pipes open.
std::expected<std::optional<CommandOutput>, SshError> output_with_deadline(
    const ChildCommand& command, std::optional<std::string_view> input, uint64_t timeout_secs);

}  // namespace ssh::transport
}  // namespace wexl
