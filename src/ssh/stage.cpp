/*
 * Builds the scripts for connector targets and the code around them. One exec run prepares a
 * session and stages a private script file, the reply line naming that file is parsed from the
 * output, and a local command line runs the file through the user's attach command. A staged path
 * is accepted only with one of the two mktemp prefixes used here and a short plain suffix, both
 * when it is parsed and when it is placed into that command line.
 */
#include "ssh/stage.h"

#include <vector>

#include "proto/text.h"
#include "ssh/connector.h"
#include "ssh/text.h"
#include "ssh/tmux.h"

namespace wexl::ssh::tmux {
namespace {

// Must match the mktemp templates passed to stage_file below, since replies are accepted only with
// these prefixes.
constexpr std::string_view kAttachPrefix = "/tmp/wexl-att.";
constexpr std::string_view kDirectPrefix = "/tmp/wexl-direct.";

bool is_safe_with_prefix(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return false;
  std::string_view suffix = path.substr(prefix.size());
  // For example, "/tmp/wexl-att.Ab3xQ9" passes, while an empty suffix, one over 64 bytes, or one
  // holding '/' or a quote fails.
  if (suffix.empty() || suffix.size() > 64) return false;
  for (char c : suffix) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Writes `content` to a fresh mktemp file from `templ`, leaves a job that removes it after 60
// seconds, and prints the reply line with `kind`.
std::string stage_file(std::string_view var, std::string_view templ, std::string_view content,
                       std::string_view kind) {
  // umask 077 makes the file readable by its owner only, and a failed mktemp or write exits 1, the
  // latter after removing the file. The cleanup job has its streams redirected so it does not keep
  // the run's output open. The reply line starts with a newline so the marker begins a line even
  // after output that lacks one.
  std::string v(var), ref = "\"$" + std::string(var) + "\"";
  return "umask 077; " + v + "=$(mktemp " + std::string(templ) + ") || exit 1; printf '%s\\n' " +
         shell_quote(content) + " > " + ref + " || { rm -f " + ref +
         "; exit 1; }; ( sleep 60; rm -f " + ref +
         " ) >/dev/null 2>&1 </dev/null & printf '\\nWEXL_STAGE=" + std::string(kind) + ":%s\\n' " +
         ref;
}

SshError command_error(std::string_view host, std::string detail) {
  return command_failed(std::string(host), std::nullopt, std::move(detail));
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement containing `from` is not matched
  // again.
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

bool is_safe_staged_path(std::string_view path) {
  return is_safe_with_prefix(path, kAttachPrefix) || is_safe_with_prefix(path, kDirectPrefix);
}

std::string attach_script(std::string_view name) {
  return "rm -f \"$0\"; " + std::string(kPathExport) + " tmux -L wexl set-option -t " +
         window_target(name) +
         " status off 2>/dev/null || true; exec tmux -L wexl attach-session -t " +
         session_target(name);
}

std::string direct_script(const RemoteLaunchSpec& spec) {
  // Exits 2 when the directory cannot be entered; WEXL_PROJECT_CWD takes the shell's $PWD after
  // cd.
  return "rm -f \"$0\"; " + std::string(kPathExport) + " p=" + shell_quote(spec.cwd) + "; " +
         std::string(kCdHome) + " cd \"$p\" || exit 2; export WEXL_PROJECT_CWD=\"$PWD\";" +
         launch_script_body(spec);
}

std::string command_session_script(const RemoteLaunchSpec& spec) {
  const std::string& id = spec.session_id.str();
  std::string t = session_target(id), w = window_target(id), name = shell_quote(id);
  Staging staging = make_staging(spec);
  std::string s(kPathExport);
  s += " p=" + shell_quote(spec.cwd) + "; ";
  s += kCdHome;
  // A missing directory exits 2 before tmux is touched. If creating the session fails,
  // staging.unstage runs and has-session decides, so a session made meanwhile by another run still
  // counts as success.
  s += " [ -d \"$p\" ] || { printf 'directory not found: %s\\n' \"$p\" >&2; exit 2; }; if command "
       "-v tmux >/dev/null 2>&1; then tmux -L wexl set-environment -g PATH \"$PATH\" 2>/dev/null "
       "|| true; if ! tmux -L wexl has-session -t " +
       t + " 2>/dev/null; then " + staging.stage + "( ";
  s += kScrub;
  s += " tmux -L wexl -f /dev/null new-session -d -s " + name + " -c \"$p\"" + staging.run +
       " ) || { " + staging.unstage + "tmux -L wexl has-session -t " + t +
       " 2>/dev/null; }; fi && tmux -L wexl set-environment -t " + t + " WEXL_SESSION_ID " + name +
       " && tmux -L wexl set-environment -t " + t +
       " WEXL_PROJECT_CWD \"$p\" && tmux -L wexl set-option -t " + w + " status off && { ";
  // With tmux, the reply is TMUX and names an attach file. Without tmux, the else branch stages
  // the direct script with a DIRECT reply.
  s += stage_file("wexl_a", "/tmp/wexl-att.XXXXXX", attach_script(id), "TMUX");
  s += "; }; else ";
  s += stage_file("wexl_d", "/tmp/wexl-direct.XXXXXX", direct_script(spec), "DIRECT");
  s += "; fi";
  return s;
}

std::string command_reattach_script(std::string_view name) {
  // Exit 127 means no tmux and exit 3 means no such session; otherwise only an attach file is
  // staged.
  return std::string(kPathExport) +
         " command -v tmux >/dev/null 2>&1 || exit 127; tmux -L wexl has-session -t " +
         session_target(name) +
         " 2>/dev/null || { printf 'tmux session not found\\n' >&2; exit 3; }; " +
         stage_file("wexl_a", "/tmp/wexl-att.XXXXXX", attach_script(name), "TMUX");
}

std::expected<StageReply, SshError> ensure_command_session(
    std::string_view label, std::string_view exec_cmd,
    const std::optional<std::string>& aws_profile, const RemoteLaunchSpec& spec) {
  auto output =
      transport::run_command_remote(label, exec_cmd, aws_profile, command_session_script(spec));
  if (!output) return std::unexpected(output.error());
  return parse_stage_response(label, output->out);
}

std::expected<std::string, SshError> prepare_command_tmux_reattach(
    std::string_view label, std::string_view exec_cmd,
    const std::optional<std::string>& aws_profile, std::string_view name) {
  if (auto ok = check_session_name(label, name); !ok) return std::unexpected(ok.error());
  auto output =
      transport::run_command_remote(label, exec_cmd, aws_profile, command_reattach_script(name));
  if (!output) return std::unexpected(output.error());
  auto reply = parse_stage_response(label, output->out);
  if (!reply) return std::unexpected(reply.error());
  // The reattach script stages only TMUX replies, so a DIRECT one is treated as an error.
  if (reply->kind != StageKind::Tmux) {
    return std::unexpected(
        command_error(label, "unexpected direct stage response during tmux reattach"));
  }
  return reply->path;
}

std::expected<void, SshError> kill_command_tmux_session(
    std::string_view label, std::string_view exec_cmd,
    const std::optional<std::string>& aws_profile, std::string_view name) {
  if (auto ok = check_session_name(label, name); !ok) return std::unexpected(ok.error());
  auto output =
      transport::run_command_remote(label, exec_cmd, aws_profile, kill_session_script(name));
  if (!output) return std::unexpected(output.error());
  return {};
}

std::expected<StageReply, SshError> parse_stage_response(std::string_view label,
                                                         std::string_view output) {
  struct Form {
    std::string_view marker;
    std::string_view prefix;
    StageKind kind;
  };
  static constexpr Form kForms[] = {{"WEXL_STAGE=TMUX:", kAttachPrefix, StageKind::Tmux},
                                    {"WEXL_STAGE=DIRECT:", kDirectPrefix, StageKind::Direct}};
  std::string textual = text::lossy_utf8(output);
  std::optional<StageReply> last;
  size_t start = 0;
  while (start <= textual.size()) {
    size_t end = textual.find('\n', start);
    std::string_view line(textual);
    line = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (line.ends_with('\r')) line.remove_suffix(1);
    for (const Form& form : kForms) {
      if (!line.starts_with(form.marker)) continue;
      std::string_view path = line.substr(form.marker.size());
      // A marker line with an unsafe path is skipped, and each valid line replaces the previous
      // one, so the last valid reply wins. Only having no valid line at all is an error.
      if (is_safe_with_prefix(path, form.prefix)) last = StageReply{form.kind, std::string(path)};
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!last)
    return std::unexpected(command_error(label, "target did not emit a valid WEXL_STAGE path"));
  return *last;
}

std::expected<std::string, SshError> build_command_attach_shell(std::string_view attach_cmd,
                                                                std::string_view staged_path) {
  std::string_view trimmed = text::trim(attach_cmd);
  if (trimmed.empty())
    return std::unexpected(command_error("command", "attach_cmd cannot be empty"));
  if (!is_safe_staged_path(staged_path)) {
    return std::unexpected(command_error("command", "refusing unsafe staged script path '" +
                                                        wexl::text::excerpt(staged_path) + "'"));
  }
  std::string inner = "/bin/sh " + std::string(staged_path);
  std::string result(trimmed);
  // Without a placeholder the file is appended: "connect host" becomes "connect host /bin/sh
  // /tmp/wexl-att.x".
  if (result.find("{cmd}") == std::string::npos) return result + " " + inner;
  // Quotes written around the placeholder are dropped first, since shell_quote supplies the
  // quoting: run '{cmd}' becomes run {cmd}, and then the quoted inner command replaces every
  // occurrence.
  replace_all(result, "'{cmd}'", "{cmd}");
  replace_all(result, "\"{cmd}\"", "{cmd}");
  replace_all(result, "{cmd}", shell_quote(inner));
  return result;
}

}  // namespace wexl::ssh::tmux
