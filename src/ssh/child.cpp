#include "ssh/child.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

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

std::expected<std::pair<UniqueFd, UniqueFd>, SshError> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno_error(errno));
  return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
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

// Writes all of `input` and closes the pipe; a broken pipe just ends the writer. SIGPIPE is
// blocked on this thread so a child that exits without reading cannot end the process.
void feed_input(UniqueFd pipe, std::string input) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  size_t written = 0;
  while (written < input.size()) {
    ssize_t n = ::write(pipe.get(), input.data() + written, input.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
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

std::string take_until(DrainState& state, Clock::time_point deadline) {
  std::unique_lock lock(state.mutex);
  state.changed.wait_until(lock, deadline, [&] { return state.done; });
  return std::exchange(state.bytes, std::string());
}

// Waits up to `pause` for the drain to pass its limit; true when it has.
bool overflow_within(DrainState& state, Clock::duration pause) {
  std::unique_lock lock(state.mutex);
  return state.changed.wait_for(lock, pause, [&] { return state.overflowed; });
}

// Appends what fits under the limit, growing the buffer no further than the limit itself.
// Returns false when `chunk` did not fit whole. Called with the state's mutex held.
bool keep_within_limit_locked(DrainState& state, std::string_view chunk) {
  std::string& bytes = state.bytes;
  size_t room = state.limit - bytes.size();
  size_t kept = std::min(room, chunk.size());
  if (bytes.size() + kept > bytes.capacity()) {
    bytes.reserve(std::min(state.limit, std::max(bytes.capacity() * 2, bytes.size() + kept)));
  }
  bytes.append(chunk.substr(0, kept));
  return kept == chunk.size();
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

void drain_pipe(UniqueFd pipe, std::shared_ptr<DrainState> state) {
  char chunk[8192];
  while (true) {
    ssize_t n = ::read(pipe.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(state->mutex);
    if (keep_within_limit_locked(*state, std::string_view(chunk, static_cast<size_t>(n)))) {
      continue;
    }
    if (!state->overflowed) {
      state->overflowed = true;
      state->changed.notify_all();
    }
    if (state->stop_at_limit) break;
  }
  // Closing the read end also ends a writer that escaped the group kill (it gets EPIPE).
  pipe.reset();
  std::lock_guard lock(state->mutex);
  state->done = true;
  state->changed.notify_all();
}

std::expected<std::optional<CommandOutput>, SshError> output_with_deadline(
    const ChildCommand& command, std::optional<std::string_view> input, uint64_t timeout_secs,
    const OutputLimits& limits) {
  UniqueFd in_read, in_write;
  if (input) {
    auto p = make_pipe();
    if (!p) return std::unexpected(p.error());
    std::tie(in_read, in_write) = std::move(*p);
  }
  auto out_pipe = make_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe) return std::unexpected(err_pipe.error());

  auto pid =
      spawn(command, in_read ? in_read.get() : -1, out_pipe->second.get(), err_pipe->second.get());
  if (!pid) return std::unexpected(pid.error());
  auto start = Clock::now();
  in_read.reset();
  out_pipe->second.reset();
  err_pipe->second.reset();

  if (in_write) std::thread(feed_input, std::move(in_write), std::string(*input)).detach();
  auto out_state = std::make_shared<DrainState>(limits.out_bytes, true);
  auto err_state = std::make_shared<DrainState>(limits.err_bytes, false);
  std::thread(drain_pipe, std::move(out_pipe->first), out_state).detach();
  std::thread(drain_pipe, std::move(err_pipe->first), err_state).detach();

  auto deadline = start + std::chrono::seconds(timeout_secs);
  auto pause = std::chrono::milliseconds(1);
  int status = 0;
  while (true) {
    pid_t r = ::waitpid(*pid, &status, WNOHANG);
    if (r == *pid) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    auto now = Clock::now();
    if (now >= deadline) {
      // The whole group: a connector's real process under "/bin/sh -c" would otherwise keep
      // the pipes (and the drain workers) alive.
      kill_group_and_reap(*pid);
      return std::optional<CommandOutput>();
    }
    // The pause ends early when standard output passes its limit: the child is stopped then,
    // not left to print until the deadline.
    if (overflow_within(*out_state, std::min<Clock::duration>(pause, deadline - now))) {
      status = kill_group_and_reap(*pid);
      break;
    }
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }

  auto collect_deadline = Clock::now() + std::chrono::milliseconds(500);
  CommandOutput output;
  output.status = status;
  output.out = take_until(*out_state, collect_deadline);
  output.err = take_until(*err_state, collect_deadline);
  {
    std::lock_guard lock(out_state->mutex);
    output.out_overflowed = out_state->overflowed;
  }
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
