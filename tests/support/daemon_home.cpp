#include "support/daemon_home.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "support/process_util.h"

namespace wexl::testing {

bool socket_answers(const std::filesystem::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return ok;
}

DaemonHome::DaemonHome() = default;

DaemonHome::~DaemonHome() { stop_all(); }

std::optional<pid_t> DaemonHome::start_daemon(const std::string& wexl_bin,
                                              const DaemonOptions& options) {
  std::filesystem::path log_file =
      options.stderr_path ? *options.stderr_path
                          : logs_.path() / ("daemon-" + std::to_string(pids_.size()) + ".log");
  std::string log_path = log_file.string();
  std::vector<std::string> env{"WEXL_HOME=" + root().string()};
  env.insert(env.end(), options.env.begin(), options.env.end());
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    auto name = text.substr(0, text.find('=') + 1);
    bool replaced =
        std::ranges::any_of(env, [&](const std::string& e) { return e.starts_with(name); });
    if (!replaced) env.emplace_back(text);
  }
  std::vector<char*> envp = c_strings(env);
  std::string program = wexl_bin;
  char* argv[] = {program.data(), const_cast<char*>("daemon"), nullptr};
  pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::setsid();
    int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log >= 0) ::dup2(log, 2);
    if (options.max_open_files) {
      rlimit limit{*options.max_open_files, *options.max_open_files};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.soft_open_files) {
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = *options.soft_open_files;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    for (int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : options.blocked_signals) sigaddset(&blocked, sig);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  pids_.push_back(pid);
  if (!options.stderr_path) logs_to_show_.emplace_back(pid, log_file);
  // Generous: a sanitizer build on a loaded machine can take seconds to come up.
  bool ended = false;
  bool up = wait_until(
      [&] {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return ended = true;
        return socket_answers(socket_path());
      },
      60000);
  if (!up || ended || ::kill(pid, 0) != 0) {
    std::fprintf(stderr, "daemon_home: %s daemon %s %s\n", wexl_bin.c_str(),
                 ended ? "ended before its socket answered" : "did not answer on",
                 ended ? "(see its log)" : socket_path().c_str());
    return std::nullopt;
  }
  return pid;
}

std::optional<pid_t> DaemonHome::pid_from_lock() const {
  std::ifstream in(lock_path());
  long pid = 0;
  // Only a whole line: the daemon writes its id after taking the lock, and a reader can come
  // between, or see the digits before the line is complete.
  if (!(in >> pid) || pid <= 0 || in.get() != '\n') return std::nullopt;
  return static_cast<pid_t>(pid);
}

void DaemonHome::adopt(pid_t pid) { pids_.push_back(pid); }

void DaemonHome::stop_all() {
  for (pid_t pid : pids_) {
    if (::kill(pid, SIGKILL) != 0 && errno == ESRCH) continue;
    // Until no thread of it holds the socket or the lock: a daemon started next in this home
    // must find neither taken. A daemon started by a client is collected by that client's
    // reaper thread, so it is gone once no thread of it is left, collected or not.
    wait_for_exit(pid, 5000);
  }
  pids_.clear();
  // Daemons started on demand by a client under test are nobody's pid here.
  stop_processes_with_home(root(), true);
  show_logs();
}

void DaemonHome::show_logs() {
  // The end of each log: a sanitizer's report or the last warnings are what a reader needs.
  constexpr std::size_t kShownBytes = 64 * 1024;
  for (const auto& [pid, path] : logs_to_show_) {
    std::string text = read_file(path);
    if (text.empty()) continue;
    if (text.size() > kShownBytes) text.erase(0, text.size() - kShownBytes);
    std::fprintf(stderr, "daemon_home: daemon %d wrote:\n%s%s", static_cast<int>(pid),
                 text.c_str(), text.ends_with('\n') ? "" : "\n");
    std::filesystem::remove(path);
  }
  logs_to_show_.clear();
}

}  // namespace wexl::testing
