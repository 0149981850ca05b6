/*
 * Runs a connector target's commands on this machine through /bin/sh -c, with an augmented PATH
 * and a deadline, and turns every failure into an SshError. run_command_remote wraps a script and
 * feeds it on standard input to the target's exec command, using the script deadline.
 * run_lifecycle_hook runs a provision or teardown command with no input and the hook deadline.
 * Both go through run_shell, which rejects blank command lines, maps a missed deadline to
 * Disconnected and overflowed output to an overflow error, and classifies any other unsuccessful
 * run.
 */
#include "ssh/connector.h"

#include <fmt/format.h>

#include "ssh/classify.h"
#include "ssh/search_path.h"
#include "ssh/text.h"
#include "ssh/transport.h"

namespace wexl::ssh::transport {
namespace {

// Deadline for provision and teardown hooks, kept apart from kScriptTimeoutSecs, which bounds exec
// scripts.
constexpr uint64_t kHookTimeoutSecs = 75;

// The texts and deadline that differ between the two entry points; the views must outlive the
// run_shell call, which the literals and static strings at both call sites do.
struct ShellRun {
  std::string_view empty_detail;
  std::string_view timeout_detail;
  uint64_t timeout_secs;
};

// Runs `command_line` under /bin/sh -c and reads a failure from its output.
std::expected<CommandOutput, SshError> run_shell(std::string_view label,
                                                 std::string_view command_line,
                                                 const std::optional<std::string>& aws_profile,
                                                 std::optional<std::string_view> input,
                                                 const ShellRun& run) {
  // Trimming first makes a command of only whitespace count as empty, and the shell receives the
  // trimmed text.
  std::string_view trimmed = text::trim(command_line);
  if (trimmed.empty()) {
    return std::unexpected(
        command_failed(std::string(label), std::nullopt, std::string(run.empty_detail)));
  }
  ChildCommand command{"/bin/sh",
                       {"-c", std::string(trimmed)},
                       {{"PATH", augmented_env_path()}, {"PLIM_NO_UPDATE", "1"}}};
  auto output = output_with_deadline(command, input, run.timeout_secs);
  if (!output) return std::unexpected(output.error());
  // An empty result with no error means the deadline passed, and that is reported as a disconnect
  // carrying the caller's timeout text.
  if (!*output) {
    return std::unexpected(
        SshError{SshError::Disconnected{std::string(label), std::string(run.timeout_detail)}});
  }
  CommandOutput& result = **output;
  if (result.out_overflowed) return std::unexpected(output_overflow_error(std::string(label)));
  if (result.success()) return std::move(result);
  // Standard error is preferred as the failure text; a command that leaves it blank is classified
  // from its standard output instead.
  std::string failure = text::lossy_utf8(result.err);
  if (text::trim(failure).empty()) failure = text::lossy_utf8(result.out);
  return std::unexpected(classify_ssh_failure(label, aws_profile, result.exit_code(), failure));
}

}  // namespace

std::expected<CommandOutput, SshError> run_command_remote(
    std::string_view label, std::string_view exec_cmd,
    const std::optional<std::string>& aws_profile, std::string_view script) {
  // Built once because the deadline is constant; static storage also keeps the string alive for
  // the view stored in ShellRun.
  static const std::string timeout =
      fmt::format("remote command timed out after {}s", kScriptTimeoutSecs);
  std::string wrapped = wrap_script(script);
  return run_shell(label, exec_cmd, aws_profile, std::string_view(wrapped),
                   {"exec_cmd cannot be empty", timeout, kScriptTimeoutSecs});
}

std::expected<CommandOutput, SshError> run_lifecycle_hook(
    std::string_view label, std::string_view command,
    const std::optional<std::string>& aws_profile) {
  static const std::string timeout =
      fmt::format("lifecycle command timed out after {}s", kHookTimeoutSecs);
  return run_shell(label, command, aws_profile, std::nullopt,
                   {"lifecycle hook command cannot be empty", timeout, kHookTimeoutSecs});
}

}  // namespace wexl::ssh::transport
