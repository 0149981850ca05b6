/*
 * Builds the shell scripts that manage sessions in the remote user's private tmux server and runs
 * them through SshTransport::run_remote. Every operation that takes a session name checks it with
 * check_session_name before running anything remote, and each script starts with kPathExport.
 * collect_agent_scrub_vars reads the local process environment to list the names to remove before
 * an agent starts.
 */
#include "ssh/tmux.h"

#include <algorithm>
#include <array>

#include "proto/text.h"
#include "ssh/text.h"

// The process environment array, declared for the scan in collect_agent_scrub_vars.
extern char** environ;

namespace wexl::ssh::tmux {
namespace {

// 127 is the shell's exit status for a missing command; run_remote sees it as a failed run.
constexpr std::string_view kNeedTmux = " command -v tmux >/dev/null 2>&1 || exit 127; ";

}  // namespace

std::string ensure_session_script(const RemoteLaunchSpec& spec) {
  const std::string& id = spec.session_id.str();
  std::string t = session_target(id), w = window_target(id), name = shell_quote(id);
  Staging staging = make_staging(spec);
  std::string s(kPathExport);
  s += kNeedTmux;
  // Setting PATH globally in the tmux server passes the augmented PATH to sessions created
  // afterwards.
  s += "tmux -L wexl set-environment -g PATH \"$PATH\" 2>/dev/null || true; p=" +
       shell_quote(spec.cwd) + "; ";
  s += kCdHome;
  s += " if ! tmux -L wexl has-session -t " + t + " 2>/dev/null; then " + staging.stage + "( ";
  s += kScrub;
  // On failure, staging.unstage runs and has-session decides, so losing a creation race to another
  // run still succeeds. The identity variables and the status option are applied to the session
  // either way.
  s += " tmux -L wexl -f /dev/null new-session -d -s " + name + " -c \"$p\"" + staging.run +
       " ) || { " + staging.unstage + "tmux -L wexl has-session -t " + t +
       " 2>/dev/null; }; fi && tmux -L wexl set-environment -t " + t + " WEXL_SESSION_ID " + name +
       " && tmux -L wexl set-environment -t " + t +
       " WEXL_PROJECT_CWD \"$p\" && tmux -L wexl set-option -t " + w + " status off";
  return s;
}

std::string has_session_script(std::string_view name) {
  return std::string(kPathExport) + std::string(kNeedTmux) + "if tmux -L wexl has-session -t " +
         session_target(name) + " 2>/dev/null; then printf YES; else printf NO; fi";
}

std::string kill_session_script(std::string_view name) {
  std::string t = session_target(name);
  // Kills only an existing session, so a missing one exits 0.
  return std::string(kPathExport) + std::string(kNeedTmux) + "if tmux -L wexl has-session -t " + t +
         " 2>/dev/null; then tmux -L wexl kill-session -t " + t + "; fi";
}

std::expected<void, SshError> check_session_name(std::string_view host, std::string_view name) {
  if (is_plain_session_name(name)) return {};
  return std::unexpected(
      command_failed(std::string(host), std::nullopt,
                     "invalid tmux session name '" + wexl::text::excerpt(name) + "'"));
}

std::expected<void, SshError> ensure_remote_session(const SshTransport& transport,
                                                    std::string_view alias,
                                                    const std::optional<std::string>& aws_profile,
                                                    const RemoteLaunchSpec& spec) {
  auto output = transport.run_remote(alias, aws_profile, ensure_session_script(spec));
  if (!output) return std::unexpected(output.error());
  return {};
}

std::expected<bool, SshError> has_remote_session(const SshTransport& transport,
                                                 std::string_view alias,
                                                 const std::optional<std::string>& aws_profile,
                                                 std::string_view name) {
  if (auto ok = check_session_name(alias, name); !ok) return std::unexpected(ok.error());
  auto output = transport.run_remote(alias, aws_profile, has_session_script(name));
  if (!output) return std::unexpected(output.error());
  // Any text other than YES, including unexpected output, counts as no session.
  return text::trim(text::lossy_utf8(output->out)) == "YES";
}

std::expected<void, SshError> kill_remote_session(const SshTransport& transport,
                                                  std::string_view alias,
                                                  const std::optional<std::string>& aws_profile,
                                                  std::string_view name) {
  if (auto ok = check_session_name(alias, name); !ok) return std::unexpected(ok.error());
  auto output = transport.run_remote(alias, aws_profile, kill_session_script(name));
  if (!output) return std::unexpected(output.error());
  return {};
}

std::expected<std::vector<std::string>, SshError> attach_ssh_args(const SshTransport& transport,
                                                                  std::string_view alias,
                                                                  std::string_view name) {
  // batch is false here, so BatchMode=yes is not added, which leaves ssh free to prompt on the
  // attached terminal.
  auto args = transport.base_ssh_args(alias, false);
  if (!args) return std::unexpected(args.error());
  if (auto ok = check_session_name(alias, name); !ok) return std::unexpected(ok.error());
  std::string inner = std::string(kPathExport) + " tmux -L wexl set-option -t " +
                      window_target(name) + " status off && exec tmux -L wexl attach-session -t " +
                      session_target(name);
  // -tt forces a remote terminal, and -- stops the alias from being read as an option. The inner
  // script is quoted as one argument for sh -c because the remote side receives the command as a
  // single string.
  args->insert(args->end(), {"-tt", "--", std::string(alias), "sh -c " + shell_quote(inner)});
  return args;
}

std::vector<std::string> collect_agent_scrub_vars() {
  constexpr std::array<std::string_view, 5> kPrefixes{"CLAUDE", "ANTHROPIC_", "OPENAI_", "CODEX_",
                                                      "AWS_"};
  std::vector<std::string> names;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    // Names that are not valid UTF-8 are skipped.
    if (text::lossy_utf8(name) != name) continue;
    for (auto prefix : kPrefixes) {
      if (name.starts_with(prefix)) {
        names.emplace_back(name);
        break;
      }
    }
  }
  for (std::string_view fixed :
       {"CLAUDECODE", "CLAUDE_CONFIG_DIR", "ANTHROPIC_API_KEY", "OPENAI_API_KEY", "CODEX_HOME"}) {
    // The fixed names are added after the prefix matches even when they are absent from the
    // environment, so they are always in the list.
    if (std::find(names.begin(), names.end(), fixed) == names.end()) names.emplace_back(fixed);
  }
  return names;
}

}  // namespace wexl::ssh::tmux
