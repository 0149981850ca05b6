#include "daemon/pty/pty_spawn.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>

#include "daemon/sys/process_signals.h"
#include "daemon/sys/pty_platform.h"
#include "proto/text.h"

namespace wexl {
namespace {

// Held from opening the terminal until the child has started, so that spawns never interleave.
std::mutex spawn_mutex;  // guards nothing but the spawn sequence itself

using EnvList = std::vector<std::pair<std::string, std::string>>;

void set_env(EnvList& env, const std::string& name, const std::string& value) {
  auto it =
      std::find_if(env.begin(), env.end(), [&](const auto& pair) { return pair.first == name; });
  if (it != env.end()) {
    it->second = value;
  } else {
    env.emplace_back(name, value);
  }
}

// The daemon's environment less `env_remove`, then the terminal type, then the launch's own pairs.
EnvList child_environment(const PtySpawnSpec& spec) {
  EnvList env;
  for (char** entry = platform::process_environ(); entry && *entry; ++entry) {
    std::string_view text(*entry);
    size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name(text.substr(0, eq));
    if (std::find(spec.env_remove.begin(), spec.env_remove.end(), name) != spec.env_remove.end()) {
      continue;
    }
    set_env(env, name, std::string(text.substr(eq + 1)));
  }
  set_env(env, "TERM", "xterm-256color");
  set_env(env, "COLORTERM", "truecolor");
  for (const auto& [name, value] : spec.env) set_env(env, name, value);
  return env;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

// Resolves `program` on the child's PATH (the system default path when it has none). Empty and
// relative entries are taken relative to the child's working directory.
std::expected<std::string, PtyError> resolve_program(const PtySpawnSpec& spec, const EnvList& env) {
  if (spec.program.empty()) return std::unexpected(PtyError::io(ENOENT, "program name is empty"));
  if (spec.program.find('/') != std::string::npos) return spec.program;
  std::string search = "/usr/bin:/bin";
  for (const auto& [name, value] : env) {
    if (name == "PATH") search = value;
  }
  size_t start = 0;
  while (start <= search.size()) {
    size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::filesystem::path dir = search.substr(start, end - start);
    if (dir.empty()) dir = spec.cwd;
    if (dir.is_relative()) dir = spec.cwd / dir;
    std::string candidate = (dir / spec.program).string();
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return std::unexpected(PtyError::io(
      ENOENT, fmt::format("program '{}' not found on PATH", text::excerpt(spec.program))));
}

// Everything the child needs, built before forking: after fork only async-signal-safe calls run.
struct ExecPlan {
  std::string path;
  std::string cwd;
  std::vector<std::string> arg_storage;
  std::vector<std::string> env_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

std::expected<ExecPlan, PtyError> make_exec_plan(const PtySpawnSpec& spec) {
  EnvList env = child_environment(spec);
  auto path = resolve_program(spec, env);
  if (!path) return std::unexpected(path.error());
  ExecPlan plan;
  plan.path = *path;
  plan.cwd = spec.cwd.string();
  plan.arg_storage.push_back(spec.program);
  plan.arg_storage.insert(plan.arg_storage.end(), spec.args.begin(), spec.args.end());
  for (const auto& [name, value] : env) plan.env_storage.push_back(name + "=" + value);
  for (auto& arg : plan.arg_storage) plan.argv.push_back(arg.data());
  plan.argv.push_back(nullptr);
  for (auto& entry : plan.env_storage) plan.envp.push_back(entry.data());
  plan.envp.push_back(nullptr);
  return plan;
}

[[noreturn]] void child_fail(int report_fd, int err) {
  while (::write(report_fd, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Runs in the forked child. The child would inherit the daemon's ignored SIGPIPE, its mask, and
// whatever the daemon's own parent left ignored; all of it is reset so the program starts with
// ordinary signal handling (Ctrl+C ends a `sleep`).
[[noreturn]] void exec_child(const ExecPlan& plan, int slave, int report_fd) {
  if (::setsid() < 0) child_fail(report_fd, errno);
  if (::ioctl(slave, TIOCSCTTY, 0) < 0) child_fail(report_fd, errno);
  for (int target = 0; target <= 2; ++target) {
    if (::dup2(slave, target) < 0) child_fail(report_fd, errno);
  }
  if (slave > 2) ::close(slave);
  // Only the terminal goes to the program, even if some descriptor missed its close-on-exec flag.
  platform::mark_cloexec_from(3);
  if (::chdir(plan.cwd.c_str()) < 0) child_fail(report_fd, errno);
  reset_signals_in_child();
  ::execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
  child_fail(report_fd, errno);
}

// Forks and execs; the child's first failure comes back through a close-on-exec pipe, whose
// end of file means the program is running.
std::expected<ChildProcess, PtyError> start_child(const ExecPlan& plan, UniqueFd slave) {
  auto pipe = platform::open_cloexec_pipe();
  if (!pipe) return std::unexpected(PtyError::io(pipe.error()));
  auto report = platform::move_above_stdio(std::move(pipe->write_end));
  if (!report) return std::unexpected(PtyError::io(report.error()));
  pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(PtyError::io(errno));
  if (pid == 0) exec_child(plan, slave.get(), report->get());

  slave.reset();
  report->reset();
  int err = 0;
  ssize_t got;
  while ((got = ::read(pipe->read_end.get(), &err, sizeof err)) < 0 && errno == EINTR) {
  }
  if (got == 0) return ChildProcess{pid, std::nullopt};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(PtyError::io(got == sizeof err ? err : EIO));
}

}  // namespace

std::expected<void, PtyError> set_window_size(int fd, uint16_t cols, uint16_t rows) {
  struct winsize size {};
  size.ws_col = std::max<uint16_t>(cols, 1);
  size.ws_row = std::max<uint16_t>(rows, 1);
  if (::ioctl(fd, TIOCSWINSZ, &size) != 0) return std::unexpected(PtyError::io(errno));
  return {};
}

std::expected<SpawnedChild, PtyError> spawn_on_pty(const PtySpawnSpec& spec) {
  std::unique_lock lock(spawn_mutex);
  auto pty = platform::open_pty_master();
  if (!pty) return std::unexpected(PtyError::io(pty.error()));
  UniqueFd slave_fd(::open(pty->slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_fd.valid()) return std::unexpected(PtyError::io(errno));
  auto slave = platform::move_above_stdio(std::move(slave_fd));
  if (!slave) return std::unexpected(PtyError::io(slave.error()));
  if (auto sized = set_window_size(pty->master.get(), spec.cols, spec.rows); !sized) {
    return std::unexpected(sized.error());
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(spec.cwd, ec)) {
    return std::unexpected(
        PtyError::io(ENOENT, fmt::format("working directory '{}' is not a directory",
                                         text::excerpt(spec.cwd.string()))));
  }
  auto plan = make_exec_plan(spec);
  if (!plan) return std::unexpected(plan.error());
  auto child = start_child(*plan, std::move(*slave));
  if (!child) return std::unexpected(child.error());
  lock.unlock();

  int flags = ::fcntl(pty->master.get(), F_GETFL);
  if (flags < 0 || ::fcntl(pty->master.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    int err = errno;
    ChildSlot slot(*child);
    reap_child(slot);
    return std::unexpected(PtyError::io(err));
  }
  return SpawnedChild{std::move(pty->master), *child};
}

}  // namespace wexl
