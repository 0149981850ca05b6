/*
 * Runs a program on a pseudo-terminal from forkpty and keeps everything read from the master side
 * in output_. read_until, wait and detach_tmux all poll through read_available in short slices, so
 * output keeps being drained while a test waits for text or for the child's end. After wait has
 * reaped the child, reaped_ stops the destructor from signalling a pid that may have been reused;
 * otherwise the destructor kills and reaps the child before closing the master.
 */
#include "support/pty_child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/process_util.h"

namespace wexl::testing {

std::unique_ptr<PtyChild> PtyChild::spawn(const std::vector<std::string>& argv,
                                          std::string* error) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  // The child only execs: everything it needs is made before the fork (see c_strings).
  std::vector<char*> args = c_strings(argv);
  // A terminal is a terminal of some type: the daemon's own children get this one, and tmux
  // refuses to attach where TERM is unset (as under a CI runner).
  std::vector<std::string> env_text{"TERM=xterm-256color"};
  // The parent's TERM is dropped, so the child sees only the one placed first.
  for (char** entry = environ; *entry; ++entry) {
    if (!std::string_view(*entry).starts_with("TERM=")) env_text.emplace_back(*entry);
  }
  std::vector<char*> envp = c_strings(env_text);
  int master = -1;
  // forkpty makes the new terminal the child's controlling terminal and standard streams, and
  // hands back the master side.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    if (error) *error = "forkpty failed";
    return nullptr;
  }
  if (pid == 0) {
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return std::unique_ptr<PtyChild>(new PtyChild(pid, master));
}

PtyChild::~PtyChild() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    wait_for_exit(pid_, 5000);
  }
  ::close(master_);
}

void PtyChild::read_available(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  // A time-out or a poll error returns without reading; each call does at most one read of 4096
  // bytes.
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n > 0) output_.append(buf, static_cast<size_t>(n));
}

bool PtyChild::read_until(std::string_view needle, int timeout_ms) {
  return wait_until(
      [&] {
        // Checking before the read spares a 20 ms poll when the text has already arrived.
        if (output_.find(needle) != std::string::npos) return true;
        read_available(20);
        return output_.find(needle) != std::string::npos;
      },
      timeout_ms);
}

bool PtyChild::write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool PtyChild::detach_tmux(int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    // The string is split because "\x02d" would be a single hex escape, 0x2d, instead of C-b
    // followed by 'd'.
    write(
        "\x02"
        "d");
    // Each round gives the client up to 500 ms to exit before the keys are sent again.
    if (wait(500)) return true;
  }
  return false;
}

std::optional<int> PtyChild::wait(int timeout_ms) {
  int status = 0;
  bool ended = wait_until(
      [&] {
        read_available(10);
        return ::waitpid(pid_, &status, WNOHANG) == pid_;
      },
      timeout_ms);
  if (!ended) return std::nullopt;
  reaped_ = true;
  // A last read without waiting picks up output still pending when the child ended.
  read_available(0);
  return status;
}

}  // namespace wexl::testing
