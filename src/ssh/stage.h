#pragma once
// Sessions on connector targets: one exec run prepares the session (in tmux when the target has
// it, else as a direct script) and stages a private file that the attach command then runs with
// /bin/sh. The run names that file in a reply line "WEXL_STAGE=TMUX:<path>" or
// "WEXL_STAGE=DIRECT:<path>".

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ssh/launch_script.h"
#include "ssh/ssh_error.h"

namespace wexl::ssh::tmux {

enum class StageKind { Tmux, Direct };

struct StageReply {
  StageKind kind;
  std::string path;

  bool operator==(const StageReply&) const = default;
};

// "/tmp/wexl-att." or "/tmp/wexl-direct." and 1 to 64 of [A-Za-z0-9._-].
bool is_safe_staged_path(std::string_view path);

// The staged files' contents and the exec-run scripts.
std::string attach_script(std::string_view name);
std::string direct_script(const RemoteLaunchSpec& spec);
std::string command_session_script(const RemoteLaunchSpec& spec);
std::string command_reattach_script(std::string_view name);

std::expected<StageReply, SshError> ensure_command_session(
    std::string_view label, std::string_view exec_cmd,
    const std::optional<std::string>& aws_profile, const RemoteLaunchSpec& spec);
// Stages a fresh attach file for an existing tmux session and returns its path.
std::expected<std::string, SshError> prepare_command_tmux_reattach(
    std::string_view label, std::string_view exec_cmd,
    const std::optional<std::string>& aws_profile, std::string_view name);
std::expected<void, SshError> kill_command_tmux_session(
    std::string_view label, std::string_view exec_cmd,
    const std::optional<std::string>& aws_profile, std::string_view name);

// The last reply line of a stage run's standard output.
std::expected<StageReply, SshError> parse_stage_response(std::string_view label,
                                                         std::string_view output);
// The local shell command line that runs the staged file through the attach command.
std::expected<std::string, SshError> build_command_attach_shell(std::string_view attach_cmd,
                                                                std::string_view staged_path);

}  // namespace wexl::ssh::tmux
