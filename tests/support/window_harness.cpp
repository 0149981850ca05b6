#include "support/window_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process_util.h"
#include "support/wexl_run.h"

extern char** environ;

namespace wexl::testing {
namespace {

// Runs a command to its end and keeps its standard output apart (a screenshot is binary).
std::optional<std::string> capture_stdout(const std::vector<std::string>& argv,
                                          const EnvOverrides& env, int timeout_ms) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = merged_environment(env);
  auto c_args = c_strings(args);
  auto c_env = c_strings(envs);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, c_args[0], &actions, nullptr, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (!wait_for_exit(pid, 5000, &status)) {
    terminate_process(pid, 0);
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The first window id of an `xdotool search` answer.
std::optional<std::string> first_window(const std::string& search_output) {
  std::istringstream lines(search_output);
  std::string first;
  if (!(lines >> first)) return std::nullopt;
  return first;
}

}  // namespace

std::optional<pid_t> spawn_process(const std::vector<std::string>& argv, const EnvOverrides& env,
                                   const std::optional<std::string>& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (log) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log->c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = merged_environment(env);
  auto c_args = c_strings(args);
  auto c_env = c_strings(envs);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, c_args[0], &actions, nullptr, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  return pid;
}

XvfbDisplay::XvfbDisplay() {
  // Servers started side by side can race for one display number, and the one that loses exits
  // without naming any: another is started then.
  for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
    if (pid_) terminate_process(*pid_);
    pid_.reset();
    start();
  }
}

void XvfbDisplay::start() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  // The write end is inherited by Xvfb, which writes its display number there when ready.
  // No auto-repeat ("-r"): a key xdotool presses is released by a later request, and on a
  // loaded machine that one can come after the repeat delay, which would press the key again
  // (⌘, twice closes the settings it has just opened).
  pid_ = spawn_process({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        "1920x1200x24", "-nolisten", "tcp", "-noreset", "-r"},
                       {});
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Until it names its display or ends (the pipe closes), however long a loaded machine takes.
  while (pid_ && ::poll(&p, 1, 120000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  ::close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
  if (pid_) terminate_process(*pid_);
}

WindowHarness::WindowHarness(const XvfbDisplay& display) : display_(display.name()) {}

WindowHarness::~WindowHarness() {
  if (pid_ && !status_) terminate_process(*pid_);
  if (auto daemon = state_.pid_from_lock()) state_.adopt(*daemon);
  // A daemon the window started may not have written its lock yet on a loaded machine.
  for (pid_t pid : processes_with_home(state_.root(), false)) state_.adopt(pid);
  state_.stop_all();
}

EnvOverrides WindowHarness::env() const {
  return {{"DISPLAY", display_},
          {"HOME", home().string()},
          {"WEXL_HOME", state_.root().string()},
          {"QT_QPA_PLATFORM", "xcb"},
          {"WAYLAND_DISPLAY", std::nullopt},
          // Terminals start the login shell, whose default may not be installed here (a clean
          // machine often has no SHELL set at all).
          {"SHELL", "/bin/sh"}};
}

std::string WindowHarness::log() const {
  std::ifstream in(home() / "window.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WindowHarness::launch(const std::vector<std::string>& args) {
  std::vector<std::string> argv{wexl_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = spawn_process(argv, env(), (home() / "window.log").string());
  status_.reset();
  return pid_.has_value();
}

std::optional<int> WindowHarness::exit_status(int timeout_ms) {
  if (status_) return status_;
  int status = 0;
  if (pid_ && wait_for_exit(*pid_, timeout_ms, &status)) status_ = status;
  return status_;
}

bool WindowHarness::xdotool(const std::vector<std::string>& args, std::string* out,
                            int timeout_ms) const {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = capture_stdout(argv, {{"DISPLAY", display_}}, timeout_ms);
  if (!result) return false;
  if (out) *out = *result;
  return true;
}

std::optional<std::string> WindowHarness::open() {
  if (!launch()) return std::nullopt;
  auto found = find_window();
  if (!found || !wait_until([&] { return ui_subscribed(); }, kWindowWaitMs)) return std::nullopt;
  return found;
}

std::optional<std::string> WindowHarness::find_window(int timeout_ms) const {
  if (!pid_) return std::nullopt;
  std::string out;
  if (!xdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(*pid_)}, &out,
               timeout_ms)) {
    return std::nullopt;
  }
  return first_window(out);
}

std::optional<std::string> WindowHarness::find_window_named(const std::string& name,
                                                            int timeout_ms) const {
  std::string out;
  if (!xdotool({"search", "--sync", "--onlyvisible", "--name", name}, &out, timeout_ms)) {
    return std::nullopt;
  }
  return first_window(out);
}

std::optional<WindowGeometry> WindowHarness::geometry(const std::string& window) const {
  return screen_.geometry(window);
}

bool WindowHarness::key(const std::string& window, const std::string& keys) const {
  return xdotool({"windowfocus", "--sync", window}) && xdotool({"key", "--clearmodifiers", keys});
}

bool WindowHarness::type(const std::string& window, const std::string& text) const {
  return xdotool({"windowfocus", "--sync", window}) && xdotool({"type", "--delay", "20", text});
}

bool WindowHarness::click(const std::string& window, int x, int y, int button, int count) const {
  return hover(window, x, y) &&
         xdotool({"click", "--repeat", std::to_string(count), std::to_string(button)});
}

bool WindowHarness::hover(const std::string& window, int x, int y) const {
  // A synchronous move waits for the pointer to move, which never happens when it is already
  // there: it would stall until xdotool gives up.
  if (screen_.pointer(window) == std::pair<int, int>{x, y}) return true;
  return xdotool({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
}

std::optional<WindowShot> WindowHarness::capture(const std::string& window) const {
  return screen_.capture(window);
}

std::optional<uint32_t> WindowHarness::pixel(const std::string& window, int x, int y) const {
  auto shot = capture(window);
  if (!shot || x < 0 || y < 0 || x >= shot->width || y >= shot->height) return std::nullopt;
  return shot->at(x, y);
}

std::optional<std::vector<uint32_t>> WindowHarness::column(const std::string& window, int x, int y0,
                                                           int y1) const {
  auto shot = capture(window);
  if (!shot || x < 0 || x >= shot->width || y0 < 0 || y1 > shot->height) return std::nullopt;
  std::vector<uint32_t> out;
  for (int y = y0; y < y1; ++y) out.push_back(shot->at(x, y));
  return out;
}

WexlRun WindowHarness::cli(const std::vector<std::string>& args) const {
  return run_wexl(args, env());
}

bool WindowHarness::ui_subscribed() const {
  WexlRun run = cli({"--json", "pane", "settings", "--close"});
  return run.exit_code == 0 && run.out.find("\"ok\": true") != std::string::npos;
}

std::optional<pid_t> WindowHarness::live_daemon_pid() const {
  auto pid = state_.pid_from_lock();
  if (!pid || process_ended(*pid)) return std::nullopt;
  return pid;
}

}  // namespace wexl::testing
