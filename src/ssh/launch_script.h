#pragma once
// The shell texts shared by remote tmux sessions on SSH hosts and staged scripts on connector
// targets: quoting, the launch script a new session runs, and its staging into a private file.
// These texts are the protocol with the far side.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/ids.h"
#include "proto/model_session.h"

namespace wexl {

// What a remote session is set up from.
struct RemoteLaunchSpec {
  SessionId session_id;  // also the tmux session's name
  std::string cwd;       // "~" and a leading "~/" mean the remote home
  std::optional<AgentCli> agent;
  std::optional<std::string> prompt;
  std::optional<std::string> command;  // runs instead of a login shell
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::string> profile_env;  // variable that receives the profile directory
  std::string profile_dir;                 // "provider/name" below $HOME/.wexl/profiles
  bool scrub_agent_env = false;
};

namespace ssh::tmux {

inline constexpr std::string_view kPathExport =
    R"(export PATH="$HOME/.local/bin:$HOME/.cargo/bin:/usr/local/bin:/opt/homebrew/bin:$PATH";)";
inline constexpr std::string_view kScrub =
    R"(for wexl_v in $(env | awk -F= '/^(CLAUDE|ANTHROPIC_|OPENAI_|CODEX_|AWS_)[A-Za-z0-9_]*=/ {print $1}'); do unset "$wexl_v"; done; unset wexl_v;)";
inline constexpr std::string_view kCdHome =
    R"(case "$p" in '~') p="$HOME";; '~/'*) p="$HOME/${p#'~/'}";; esac;)";

// The text as one single-quoted word for `sh`.
std::string shell_quote(std::string_view text);

// The script a new session runs ("/bin/sh <staged file>"), or none when the session needs
// nothing but tmux's default shell.
std::optional<std::string> build_agent_launch_script(const RemoteLaunchSpec& spec);

// The launch script's pieces after its PATH export: scrubbing, identity, variables, profile
// directory and the program. The direct script of a connector target reuses them.
std::string launch_script_body(const RemoteLaunchSpec& spec);

// Writing the launch script to a private temporary file, running it, and removing it when the
// session could not be created. All empty when there is no launch script.
struct Staging {
  std::string stage;
  std::string run;
  std::string unstage;
};
Staging make_staging(const RemoteLaunchSpec& spec);

// "=" + name and "=" + name + ":": tmux's exact session and window targets.
std::string session_target(std::string_view name);
std::string window_target(std::string_view name);

// True when `name` can stand unquoted in a tmux target: ASCII letters, digits, "-" and "_".
bool is_plain_session_name(std::string_view name);

}  // namespace ssh::tmux
}  // namespace wexl
