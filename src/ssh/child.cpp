#include "ssh/child.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "ssh/child_streams.h"

extern char** environ;

namespace wexl {

bool CommandOutput::success() const {
  return !out_overflowed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<int> CommandOutput::exit_code() const {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

namespace ssh::transport {
namespace {

using Clock = std::chrono::steady_clock;

// A pipe whose end at `our_end` (0 read, 1 write) is non-blocking; the child's end blocks as a
// pipe normally does.
std::expected<std::pair<UniqueFd, UniqueFd>, SshError> make_pipe(int our_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno_error(errno));
  std::pair pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  int flags = ::fcntl(fds[our_end], F_GETFL);
  if (flags < 0 || ::fcntl(fds[our_end], F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected(errno_error(errno));
  }
  return pipe;
}

// A descriptor that becomes readable when the child `pid` ends, or none where the kernel has
// no process descriptors.
UniqueFd open_exit_fd(pid_t pid) {
#ifdef SYS_pidfd_open
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd();
#endif
}

// The inherited environment with `overrides` replacing or adding variables.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : overrides) replaced = replaced || key == name;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [key, value] : overrides) env.push_back(key + "=" + value);
  return env;
}

// Starts the child in a process group of its own with the given standard streams.
std::expected<pid_t, SshError> spawn(const ChildCommand& command, int stdin_fd, int stdout_fd,
                                     int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);

  // Every signal at default and none blocked, whatever the starting process ignored or blocked.
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env = child_environment(command.env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{command.program};
  args.insert(args.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  bool has_slash = command.program.find('/') != std::string::npos;
  int rc =
      has_slash
          ? posix_spawn(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data())
          : posix_spawnp(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(errno_error(rc));
  return pid;
}

// Stops the child's whole group and reaps the child, giving its wait status. Only for a child
// not reaped yet: its pid (and so its group id) cannot have been reused.
int kill_group_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::expected<std::optional<CommandOutput>, SshError> output_with_deadline(
    const ChildCommand& command, std::optional<std::string_view> input, uint64_t timeout_secs,
    const OutputLimits& limits) {
  UniqueFd in_read, in_write;
  if (input) {
    auto p = make_pipe(1);
    if (!p) return std::unexpected(p.error());
    std::tie(in_read, in_write) = std::move(*p);
  }
  auto out_pipe = make_pipe(0);
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe(0);
  if (!err_pipe) return std::unexpected(err_pipe.error());

  auto pid =
      spawn(command, in_read ? in_read.get() : -1, out_pipe->second.get(), err_pipe->second.get());
  if (!pid) return std::unexpected(pid.error());
  auto start = Clock::now();
  in_read.reset();
  out_pipe->second.reset();
  err_pipe->second.reset();

  ChildStreams streams(std::move(in_write), input.value_or(std::string_view()),
                       OutputStream{std::move(out_pipe->first), Capture(limits.out_bytes, true)},
                       OutputStream{std::move(err_pipe->first), Capture(limits.err_bytes, false)});
  // Readable the moment the child ends, so its end is seen at once; without one (an older
  // kernel) the pipes are served in pauses of 1, 2, 4 … up to 50 ms between looks at the child.
  UniqueFd ended = open_exit_fd(*pid);

  auto deadline = start + std::chrono::seconds(timeout_secs);
  auto pause = std::chrono::milliseconds(1);
  int status = 0;
  while (true) {
    // Standard output past its limit is no answer: the group is stopped at once, not left to
    // print until the deadline. Asked before the child is reaped, since its group id is only
    // safe to signal until then.
    if (streams.out_overflowed()) {
      status = kill_group_and_reap(*pid);
      break;
    }
    pid_t r = ::waitpid(*pid, &status, WNOHANG);
    if (r == *pid) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    auto now = Clock::now();
    if (now >= deadline) {
      // The whole group: a connector's real process under "/bin/sh -c" would otherwise go on.
      kill_group_and_reap(*pid);
      return std::optional<CommandOutput>();
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    auto served = streams.serve(ended.get(), ended ? left : std::min(pause, left));
    if (!served) {
      kill_group_and_reap(*pid);
      return std::unexpected(errno_error(served.error()));
    }
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }

  // Only what the child wrote before it ended counts; the pipes are let go here, so nothing of
  // this call waits on a process the child left running.
  streams.finish();
  CommandOutput output;
  output.status = status;
  output.out = streams.take_out();
  output.err = streams.take_err();
  output.out_overflowed = streams.out_overflowed();
  return std::optional<CommandOutput>(std::move(output));
}

SshError output_overflow_error(std::string host) {
  return command_failed(
      std::move(host), std::nullopt,
      fmt::format("the command printed more than {} MiB on standard output and was stopped",
                  kMaxOutputBytes / (1024 * 1024)));
}

}  // namespace ssh::transport
}  // namespace wexl
