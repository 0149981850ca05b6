/*
 * Builds the shell text sent to the far side: the single-quoting rule, the launch script a new
 * session runs, and the commands that stage it in a private temporary file. A variable or profile
 * directory reaches the script only after its name has been checked. build_agent_launch_script
 * adds a self-removal step and the PATH export in front of launch_script_body, and make_staging
 * wraps that script for writing, running and cleanup. The tmux target helpers prefix names with
 * "=".
 */
#include "ssh/launch_script.h"

namespace wexl::ssh::tmux {
namespace {

// Shell variable names start with a letter or "_"; "1A" fails. Entries of spec.env that fail this
// check are left out instead of being exported.
bool is_variable_name(std::string_view name) {
  if (name.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!alpha(name[0])) return false;
  for (char c : name) {
    if (!alpha(c) && !digit(c)) return false;
  }
  return true;
}

bool is_profile_part(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  }
  return true;
}

// "provider/name", both parts lower-case letters, digits, "-" and "_".
bool is_profile_dir(std::string_view dir) {
  size_t slash = dir.find('/');
  if (slash == std::string_view::npos) return false;
  return is_profile_part(dir.substr(0, slash)) && is_profile_part(dir.substr(slash + 1));
}

}  // namespace

// Each quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'. An
// empty text gives ''.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string launch_script_body(const RemoteLaunchSpec& spec) {
  std::string s;
  // The scrub comes first, so the variables exported after it are not unset by it.
  if (spec.agent || spec.scrub_agent_env) {
    s += " ";
    s += kScrub;
  }
  s += " export WEXL_SESSION_ID=" + shell_quote(spec.session_id.str()) + ";";
  for (const auto& [name, value] : spec.env) {
    if (is_variable_name(name)) s += " export " + name + "=" + shell_quote(value) + ";";
  }
  if (spec.profile_env && is_variable_name(*spec.profile_env) && is_profile_dir(spec.profile_dir)) {
    const std::string& dir = spec.profile_dir;
    // Failures of mkdir and chmod are ignored through "|| true", so the variable is exported
    // either way.
    s += " mkdir -p \"$HOME/.wexl/profiles/" + dir +
         "\" && chmod 700 \"$HOME/.wexl\" \"$HOME/.wexl/profiles\" \"$HOME/.wexl/profiles/" + dir +
         "\" 2>/dev/null || true; export " + *spec.profile_env + "=\"$HOME/.wexl/profiles/" + dir +
         "\";";
  }
  // exec replaces the script's shell with the program. The prompt follows "--" as one quoted word,
  // and an empty prompt is omitted.
  if (spec.agent) {
    s += " exec ";
    s += agent_program(*spec.agent);
    if (spec.prompt && !spec.prompt->empty()) s += " -- " + shell_quote(*spec.prompt);
  } else if (spec.command) {
    s += " exec /bin/sh -c " + shell_quote(*spec.command);
  } else {
    s += R"( exec "${SHELL:-/bin/sh}" -l)";
  }
  return s;
}

std::optional<std::string> build_agent_launch_script(const RemoteLaunchSpec& spec) {
  // A prompt without an agent does not count here; without a script, the session gets tmux's
  // default shell.
  if (!spec.agent && !spec.command && !spec.scrub_agent_env && !spec.profile_env &&
      spec.env.empty()) {
    return std::nullopt;
  }
  // When run as "/bin/sh file", $0 is the staged file's path, so the script deletes its own file
  // once the shell has read it.
  return "rm -f \"$0\"; " + std::string(kPathExport) + launch_script_body(spec);
}

Staging make_staging(const RemoteLaunchSpec& spec) {
  auto script = build_agent_launch_script(spec);
  if (!script) return {};
  // umask 077 makes the mktemp file readable by its owner only; if the write fails, the file is
  // removed and the stage exits 1. The run piece is a quoted command word with a leading space,
  // and unstage deletes the file after a failed creation.
  return Staging{
      "umask 077; wexl_f=$(mktemp /tmp/wexl-agent.XXXXXX) || exit 1; printf '%s\\n' " +
          shell_quote(*script) + " > \"$wexl_f\" || { rm -f \"$wexl_f\"; exit 1; }; ",
      " \"/bin/sh $wexl_f\"",
      "rm -f \"$wexl_f\"; ",
  };
}

// The leading "=" makes tmux match the name exactly rather than as a prefix.
std::string session_target(std::string_view name) { return "=" + std::string(name); }
std::string window_target(std::string_view name) { return "=" + std::string(name) + ":"; }

bool is_plain_session_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace wexl::ssh::tmux
