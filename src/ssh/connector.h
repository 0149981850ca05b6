#pragma once
// Commands on connector targets (containers, pods, sandboxes, custom command pairs), which have
// no SSH connection of their own: a script fed to the target's exec command, and a target's
// provision or teardown command run on this machine.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ssh/child.h"
#include "ssh/ssh_error.h"

namespace wexl::ssh::transport {

// Runs `script` through `exec_cmd` (a shell command line that starts a shell on the target
// reading its script from standard input). `label` names the target in errors.
std::expected<CommandOutput, SshError> run_command_remote(
    std::string_view label, std::string_view exec_cmd,
    const std::optional<std::string>& aws_profile, std::string_view script);

// Runs a provision or teardown command through "/bin/sh -c" with no input.
std::expected<CommandOutput, SshError> run_lifecycle_hook(
    std::string_view label, std::string_view command,
    const std::optional<std::string>& aws_profile);

}  // namespace wexl::ssh::transport
