#pragma once
// SshTransport runs shell scripts on SSH hosts through the system's `ssh` program. Every alias
// shares one control connection (OpenSSH multiplexing) whose socket lives in `control_dir`; a
// script is fed to a remote `sh -s` on standard input, never placed on the command line.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ssh/child.h"
#include "ssh/ssh_error.h"

namespace wexl {

class SshTransport {
 public:
  // Creates `control_dir` (mode 0700) and resolves the `ssh` program.
  static std::expected<SshTransport, SshError> create(std::filesystem::path control_dir);

  const std::filesystem::path& control_dir() const { return control_dir_; }
  const std::string& ssh_binary() const { return ssh_binary_; }

  // control_dir/"cm-<16 hex digits of SHA-256(alias)>.sock", at most 100 bytes.
  std::expected<std::filesystem::path, SshError> control_socket_path(std::string_view alias) const;
  // The options every `ssh` call carries; `batch` adds BatchMode=yes.
  std::expected<std::vector<std::string>, SshError> base_ssh_args(std::string_view alias,
                                                                  bool batch) const;
  // Runs `script` on the host and returns its output when it exits 0. A stale control socket is
  // evicted and the script rerun once.
  std::expected<CommandOutput, SshError> run_remote(std::string_view alias,
                                                    const std::optional<std::string>& aws_profile,
                                                    std::string_view script) const;
  // Removes the alias's control socket when its master is dead; true when a file was removed.
  bool evict_control_socket(std::string_view alias) const;
  // Asks the alias's master to exit and removes a socket file left behind.
  void close_control_master(std::string_view alias) const;

 private:
  SshTransport(std::filesystem::path control_dir, std::string ssh_binary)
      : control_dir_(std::move(control_dir)), ssh_binary_(std::move(ssh_binary)) {}

  std::expected<CommandOutput, SshError> run_once(std::string_view alias,
                                                  std::string_view wrapped) const;
  bool control_operation(std::string_view alias, std::string_view operation) const;

  std::filesystem::path control_dir_;
  std::string ssh_binary_;
};

namespace ssh::transport {

// "ControlPath=\"<path>\"" with "%" doubled; refuses quotes, backslashes and control characters.
std::expected<std::string, SshError> control_path_option(const std::filesystem::path& socket);

// The script inside a group whose standard input is /dev/null, so commands of the script never
// read the rest of it.
std::string wrap_script(std::string_view script);

// The deadline of one remote script, in seconds.
inline constexpr uint64_t kScriptTimeoutSecs = 45;

}  // namespace ssh::transport
}  // namespace wexl
