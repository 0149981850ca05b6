#include "support/process_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace wexl::testing {

bool ProcessResult::exited_zero() const {
  // A status of -1 (never started, or timed out) is rejected before the wait-status macros look at
  // it.
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// The state letter of a /proc/.../stat line, or 0 when there is no such line (the thread has
// been released meanwhile).
char thread_state(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The state letter follows the command name, which is in parentheses and may hold anything.
  size_t close = line.rfind(')');
  // The letter sits two characters after the last ')': in "12 (a) b) S 1 ..." close is the ')'
  // before " S", so line[close + 2] is 'S'. A line cut short there yields 0.
  if (close == std::string::npos || close + 2 >= line.size()) return 0;
  return line[close + 2];
}

}  // namespace

bool process_ended(pid_t pid) {
  const std::string tasks_path = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = ::opendir(tasks_path.c_str());
  if (!tasks) {
    // With no task directory, no process with this pid remains.
    if (errno == ENOENT || errno == ESRCH) return true;
    // /proc cannot tell (not mounted, or hidden): a process no signal reaches is gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
  }
  bool running = false;
  while (dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    char state = thread_state(tasks_path + "/" + task->d_name + "/stat");
    // Any thread that is neither a zombie (Z) nor dead (X) keeps the process alive; a stat file
    // that vanished after readdir (state 0) counts as ended.
    if (state != 0 && state != 'Z' && state != 'X') {
      running = true;
      break;
    }
  }
  ::closedir(tasks);
  return !running;
}

bool wait_for_exit(pid_t pid, int timeout_ms, int* status) {
  int st = 0;
  bool done = wait_until(
      [&] {
        pid_t r = ::waitpid(pid, &st, WNOHANG);
        // ECHILD means the pid is not a child of ours, so only /proc can tell whether it is gone.
        return r == pid || (r < 0 && errno == ECHILD && process_ended(pid));
      },
      timeout_ms);
  // For a process that is not our child, st stays 0.
  if (done && status) *status = st;
  return done;
}

void terminate_process(pid_t pid, int grace_ms) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // SIGKILL follows only when SIGTERM did not end it within the grace period.
  if (wait_for_exit(pid, grace_ms)) return;
  ::kill(pid, SIGKILL);
  wait_for_exit(pid, 5000);
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

ProcessResult run_process(const std::vector<std::string>& argv, int timeout_ms) {
  ProcessResult result;
  std::vector<char*> args = c_strings(argv);  // before the fork (see c_strings)
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd program; the copies dup2 makes on 1 and 2 do
  // not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (pid == 0) {
    // The child reads from /dev/null and writes both output streams into the pipe.
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  // The non-blocking read end lets each round drain what is there and then check for the exit and
  // the deadline.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool exited = false;
  int status = 0;
  auto exit_seen = end;
  while (true) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, n);
    // The exit is recorded once; after that the loop only drains the pipe.
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      exit_seen = std::chrono::steady_clock::now();
    }
    // A read of 0 means every writer has closed the pipe.
    if (exited && n == 0) break;  // end of output after the exit
    if (exited && n < 0 && errno == EAGAIN) {
      // A background process may hold the pipe; give it a moment, then stop reading.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (std::chrono::steady_clock::now() >= exit_seen + std::chrono::milliseconds(500)) break;
      continue;
    }
    // On time-out the child is killed and reaped, status stays -1 and the output is marked.
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      wait_for_exit(pid, 5000);
      ::close(fds[0]);
      result.output += "\n[timed out]";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fds[0]);
  result.status = status;
  return result;
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

// The old value is saved before the change, so the destructor restores it, or removes the variable
// when it was unset before.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

// With PR_SET_CHILD_SUBREAPER, orphaned descendants are reparented to this process instead of to
// init, which is what lets child_pids see them.
DescendantSweeper::DescendantSweeper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

namespace {

// Each thread lists its own children, so every thread's file is read and merged; the set drops
// duplicates.
std::set<pid_t> child_pids() {
  std::set<pid_t> pids;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return pids;
  while (dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
    pid_t pid;
    while (in >> pid) pids.insert(pid);
  }
  ::closedir(tasks);
  return pids;
}

}  // namespace

void DescendantSweeper::sweep() {
  // Killing a child orphans its own children, which then show up here as new children; the loop
  // repeats until none are left or 5 seconds have passed.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    std::set<pid_t> pids = child_pids();
    if (pids.empty()) return;
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    for (pid_t pid : pids) wait_for_exit(pid, 1000);
  }
}

}  // namespace wexl::testing

std::vector<pid_t> wexl::testing::LeftBehind::pids() const {
  std::vector<pid_t> found;
  std::ifstream in(file);
  // Reading stops at the first entry that is not a number.
  for (pid_t pid = 0; in >> pid;) found.push_back(pid);
  return found;
}

wexl::testing::LeftBehind::~LeftBehind() {
  for (pid_t pid : pids()) ::kill(pid, SIGKILL);
}

std::string wexl::testing::steady_writer(const LeftBehind& left,
                                         const std::filesystem::path& count) {
  // The inner sh expands $$ inside the single quotes, so the file records the pid of the looping
  // shell.
  return "sh -c 'echo $$ >> \"" + left.file.string() + "\"; while :; do echo line; echo x >> \"" +
         count.string() + "\"; sleep 0.1; done'";
}

size_t wexl::testing::line_count(const std::filesystem::path& file) {
  std::ifstream in(file);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

void wexl::testing::kill_with_group(pid_t pid) {
  pid_t group = ::getpgid(pid);
  // A negative pid kills the whole group; that is skipped for this process's own group, which
  // would end the test program too. getpgid returns -1 for a pid that is gone.
  if (group > 0 && group != ::getpgrp()) ::kill(-group, SIGKILL);
  ::kill(pid, SIGKILL);
}
