#pragma once
// Remote sessions on SSH hosts live in a private tmux server of the remote user
// (`tmux -L wexl`) and outlive the connection and the daemon. These functions create, find,
// kill and attach to them; the scripts are part of the protocol with the far side.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ssh/launch_script.h"
#include "ssh/ssh_error.h"
#include "ssh/transport.h"

namespace wexl::ssh::tmux {

// The scripts that the operations below run.
std::string ensure_session_script(const RemoteLaunchSpec& spec);
std::string has_session_script(std::string_view name);
std::string kill_session_script(std::string_view name);

// Refuses a session name that cannot stand unquoted in a tmux target (the names are session
// identifiers, which never hold anything else).
std::expected<void, SshError> check_session_name(std::string_view host, std::string_view name);

// Creates the tmux session unless it exists, then sets its identity variables.
std::expected<void, SshError> ensure_remote_session(const SshTransport& transport,
                                                    std::string_view alias,
                                                    const std::optional<std::string>& aws_profile,
                                                    const RemoteLaunchSpec& spec);
std::expected<bool, SshError> has_remote_session(const SshTransport& transport,
                                                 std::string_view alias,
                                                 const std::optional<std::string>& aws_profile,
                                                 std::string_view name);
// Kills the session when it exists; a missing session is no error.
std::expected<void, SshError> kill_remote_session(const SshTransport& transport,
                                                  std::string_view alias,
                                                  const std::optional<std::string>& aws_profile,
                                                  std::string_view name);
// Arguments (without the program) for `ssh_binary` that attach a terminal to the session.
std::expected<std::vector<std::string>, SshError> attach_ssh_args(const SshTransport& transport,
                                                                  std::string_view alias,
                                                                  std::string_view name);

// Environment names to remove before a local agent starts.
std::vector<std::string> collect_agent_scrub_vars();

}  // namespace wexl::ssh::tmux
