#include "client/daemon_start.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "client/unix_socket.h"
#include "daemon/store/instance_lock.h"
#include "daemon/sys/process_signals.h"
#include "daemon/sys/pty_platform.h"
#include "ssh/search_path.h"

namespace wexl::client {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(3);
constexpr auto kRetryInterval = std::chrono::milliseconds(20);

bool daemon_answers(const WexlPaths& paths) {
  return unix_socket::connect(paths.socket_path).has_value();
}

// The client's environment with PATH replaced by the augmented search path, and WEXL_HOME
// naming the state directory the client waits on; without the window's refusing session bus.
std::vector<std::string> daemon_environment(const WexlPaths& paths) {
  std::vector<std::string> env;
  for (char** entry = platform::process_environ(); entry && *entry; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with("PATH=") || text.starts_with("WEXL_HOME=")) continue;
    if (text == platform::kRefusingSessionBus) continue;
    env.emplace_back(text);
  }
  env.push_back("PATH=" + ssh::transport::augmented_env_path());
  env.push_back("WEXL_HOME=" + paths.root.string());
  return env;
}

// Forks and execs the daemon: working directory "/", standard streams on the null device, a
// session of its own, every signal at default and none blocked. Reports a failed setsid or exec
// through a close-on-exec pipe.
std::expected<pid_t, OsError> spawn_daemon(const std::filesystem::path& executable,
                                           const WexlPaths& paths) {
  std::vector<std::string> env_text = daemon_environment(paths);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = executable.string();
  std::string role = "daemon";
  char* argv[] = {program.data(), role.data(), nullptr};

  auto pipe = platform::open_cloexec_pipe();
  if (!pipe) return std::unexpected(os_error(pipe.error()));

  pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(os_error(errno));
  if (pid == 0) {
    int report = pipe->write_end.get();
    int err = 0;
    reset_signals_in_child();
    if (::setsid() < 0) {
      err = errno;
    } else if (::chdir("/") != 0) {
      err = errno;
    } else {
      int null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd < 0) {
        err = errno;
      } else {
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        if (null_fd > 2) ::close(null_fd);
        platform::mark_cloexec_from(3);
        ::execve(program.c_str(), argv, envp.data());
        err = errno;
      }
    }
    ssize_t ignored = ::write(report, &err, sizeof(err));
    (void)ignored;
    ::_exit(127);
  }

  pipe->write_end.reset();
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(pipe->read_end.get(), &child_error, sizeof(child_error));
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof(child_error))) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(os_error(child_error));
  }
  return pid;
}

// Waits for the daemon child on a detached thread so that it never stays a zombie of ours.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      platform::set_current_thread_name("reviv-reaper");
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    spdlog::warn("could not spawn wexld reaper thread");
  }
}

// How a child ended, in words: "exited with status 1", "was killed by signal 9"; "ended" when
// its status was not ours to see (reaped elsewhere).
std::string describe_exit(std::optional<int> status) {
  if (status && WIFEXITED(*status))
    return "exited with status " + std::to_string(WEXITSTATUS(*status));
  if (status && WIFSIGNALED(*status))
    return "was killed by signal " + std::to_string(WTERMSIG(*status));
  return "ended";
}

// Whether a process other than `child` (which has ended) holds the daemon lock: another client
// started a daemon at the same time, ours lost the lock to it, and it will answer soon.
bool another_daemon_holds_lock(const WexlPaths& paths, pid_t child) {
  auto holder = DaemonLock::last_holder(paths.lock_path);
  if (!holder || *holder == child) return false;
  return ::kill(*holder, 0) == 0 || errno == EPERM;
}

}  // namespace

std::expected<std::filesystem::path, OsError> current_executable() {
#if defined(__APPLE__)
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
    return std::unexpected(os_error(std::errc::io_error, "cannot find the running executable"));
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return std::filesystem::path(buffer);
#else
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(OsError{error, error.message()});
  return path;
#endif
}

std::expected<void, OsError> ensure_daemon_running(
    const WexlPaths& paths, const std::optional<std::filesystem::path>& executable) {
  if (daemon_answers(paths)) return {};
  if (auto made = paths.ensure_dirs(); !made) return made;
  std::filesystem::path program;
  if (executable) {
    program = *executable;
  } else {
    auto found = current_executable();
    if (!found) return std::unexpected(found.error());
    program = *found;
  }
  auto pid = spawn_daemon(program, paths);
  if (!pid) return std::unexpected(pid.error());

  // The child is watched here until it answers or ends: a daemon that dies at start (a broken
  // state directory, say) fails the start at once instead of after the whole time-out. One
  // that lost the lock to a daemon another client started is no failure while that one lives.
  bool child_ended = false;
  std::optional<int> exit_status;
  int looks_without_holder = 0;
  auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (true) {
    if (daemon_answers(paths)) break;
    if (!child_ended) {
      int status = 0;
      pid_t r;
      do {
        r = ::waitpid(*pid, &status, WNOHANG);
      } while (r < 0 && errno == EINTR);
      if (r == *pid) exit_status = status;
      child_ended = r == *pid || (r < 0 && errno == ECHILD);
    }
    if (child_ended) {
      // Two looks a retry apart: the winner writes its id just after it takes the lock.
      looks_without_holder = another_daemon_holds_lock(paths, *pid) ? 0 : looks_without_holder + 1;
      if (looks_without_holder >= 2) {
        return std::unexpected(
            os_error(std::errc::no_such_process,
                     fmt::format("wexld {} before it answered", describe_exit(exit_status))));
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      if (!child_ended) reap_in_background(*pid);
      return std::unexpected(
          os_error(std::errc::timed_out, "timed out waiting for wexld to start"));
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  if (!child_ended) reap_in_background(*pid);
  return {};
}

}  // namespace wexl::client
