#pragma once
// A real OpenSSH server on 127.0.0.1 for remote tests: its own sshd_config, host key and a key
// pair made at test time, a dedicated unprivileged login user, and a wrapper `ssh` (first on the
// test's PATH) that reads a test ssh_config naming the port, user, key and known-hosts file.
// Remote tmux servers are isolated per fixture through TMUX_TMPDIR.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/process_util.h"
#include "support/skip.h"
#include "support/temp_dir.h"

namespace wexl::testing {

class SshdFixture {
 public:
  // Starts the server; when something it needs is missing, skip_reason() says what, and
  // broken() says whether it is a fault of this machine that no test can pass until mended
  // (where a missing program is only a skip).
  SshdFixture();
  ~SshdFixture();
  SshdFixture(const SshdFixture&) = delete;
  SshdFixture& operator=(const SshdFixture&) = delete;

  bool ok() const { return skip_reason_.empty(); }
  const std::string& skip_reason() const { return skip_reason_; }
  bool broken() const { return broken_; }

  // Host aliases the test ssh_config resolves to this server.
  static constexpr const char* kAlias = "wexl-loopback";
  // The same server through its second address, where the login's PATH has no tmux.
  static constexpr const char* kNoTmuxAlias = "wexl-loopback-notmux";
  static constexpr const char* kUser = "wexltest";

  const std::filesystem::path& root() const { return dir_.path(); }
  // Directory holding the wrapper `ssh`; put first on PATH.
  std::filesystem::path bin_dir() const { return dir_.path() / "bin"; }
  // A directory for the transport's control sockets.
  std::filesystem::path control_dir() const { return dir_.path() / "ctl"; }
  const std::string& user_home() const { return user_home_; }
  int port() const { return port_; }
  pid_t sshd_pid() const { return sshd_pid_; }
  std::string sshd_log() const;

  // The pid of the tmux server `tmux -L wexl` of the login user, when one runs.
  std::optional<pid_t> remote_tmux_pid() const;
  // Ends the login user's tmux server, if any.
  void kill_remote_tmux();
  // Stops sshd by its pid.
  void stop_sshd();

 private:
  std::string start();
  std::filesystem::path remote_tmux_socket() const;

  TempDir dir_;
  std::unique_ptr<DescendantSweeper> sweeper_;
  std::string skip_reason_;
  bool broken_ = false;
  std::string user_home_;
  uid_t user_uid_ = 0;
  int port_ = 0;
  pid_t sshd_pid_ = -1;
};

}  // namespace wexl::testing

// In a test's body or SetUp: returns from it, skipping when the server cannot start here and
// failing when the machine's test user is broken.
#define WEXL_REQUIRE_SSHD(fixture)                           \
  if ((fixture).broken()) FAIL() << (fixture).skip_reason(); \
  if (!(fixture).ok()) WEXL_SKIP() << "loopback sshd unavailable: " << (fixture).skip_reason()
