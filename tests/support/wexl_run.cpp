/*
 * Runs the wexl binary in a child process wired to three close-on-exec pipes, writes standard
 * input in one go, then polls standard output and standard error until both close or the deadline
 * passes. It reaps the child, killing it if it outlives the deadline. merged_environment builds
 * the child's environment, and the window harness uses it and wexl_binary too.
 */
#include "support/wexl_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "support/process_util.h"

extern char** environ;

namespace wexl::testing {
namespace {

// Marks the descriptor -1 after closing it, so a second call does nothing and the poll loop can
// test fds[i] >= 0 to see whether a stream is still open.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string wexl_binary() {
#ifdef WEXL_BIN_PATH
  return WEXL_BIN_PATH;
#else
  return "wexl";
#endif
}

std::vector<std::string> merged_environment(
    const std::map<std::string, std::optional<std::string>>& env) {
  std::map<std::string, std::string> vars;
  // Entries without '=' are dropped. The overrides then set or erase names; for example {"HOME":
  // "/t", "DISPLAY": nullopt} yields HOME=/t and no DISPLAY. The output is sorted by name.
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

WexlRun run_wexl(const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& env,
                 const std::string& stdin_text, int timeout_ms) {
  std::vector<std::string> env_strings = merged_environment(env);
  std::vector<char*> envp = c_strings(env_strings);
  std::string binary = wexl_binary();
  std::vector<std::string> argv_strings{binary};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = c_strings(argv_strings);

  int in[2], out[2], err[2];
  // On failure this returns a default WexlRun, so exit_code stays -1.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return {};
  }
  pid_t pid = ::fork();
  // If exec fails, the child exits with 127, which the parent reports as exit_code 127.
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // With SIGPIPE ignored, writing to a child that has closed its input fails with EPIPE instead of
  // killing the test process. Closing in[1] afterwards gives the child end of input.
  signal(SIGPIPE, SIG_IGN);
  if (!stdin_text.empty()) (void)!::write(in[1], stdin_text.data(), stdin_text.size());
  close_fd(in[1]);

  WexlRun result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int fds[2] = {out[0], err[0]};
  std::string* sinks[2] = {&result.out, &result.err};
  while (fds[0] >= 0 || fds[1] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd polls[2];
    int n = 0;
    int index[2];
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) {
        polls[n] = {fds[i], POLLIN, 0};
        index[n++] = i;
      }
    }
    // When poll times out or fails, the loop re-checks the deadline. A read of 0 or less marks
    // that stream as ended.
    if (::poll(polls, n, static_cast<int>(left)) <= 0) continue;
    for (int k = 0; k < n; ++k) {
      if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t got = ::read(fds[index[k]], buf, sizeof buf);
      if (got > 0) {
        sinks[index[k]]->append(buf, static_cast<size_t>(got));
      } else {
        close_fd(fds[index[k]]);
      }
    }
  }
  close_fd(fds[0]);
  close_fd(fds[1]);
  int status = 0;
  // Checks every 5 ms. Once the deadline passes, the child is killed and reaped, and exit_code
  // stays -1.
  while (true) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return result;
    }
    ::usleep(5000);
  }
  // A child killed by a signal also leaves exit_code at -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace wexl::testing
