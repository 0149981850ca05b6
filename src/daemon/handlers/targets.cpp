/*
 * Resolves a host selector against the stored targets and supplies the defaults that host
 * operations share: a kind's alias, the AWS profile, the working directory and the compute alias.
 */
#include "daemon/handlers/targets.h"

#include <fmt/format.h>

#include <array>
#include <cstdlib>

#include "proto/text.h"
#include "proto/utf8.h"

namespace wexl::state {

bool is_local_host_word(std::string_view text) {
  // Besides the words find_target checks, this also accepts "hst_local". It ignores ASCII case but
  // does not trim.
  for (std::string_view word : {"hst_local", "this mac", "local"}) {
    if (text::equals_ignoring_ascii_case(text, word)) return true;
  }
  return false;
}

std::string target_alias(const TargetKind& kind) {
  if (auto* ssh = std::get_if<target_kind::Ssh>(&kind)) return ssh->ssh_alias;
  if (auto* command = std::get_if<target_kind::Command>(&kind)) return command->alias;
  return "local";
}

std::expected<TargetSummary, StructuredError> find_target(const std::vector<TargetSummary>& targets,
                                                          std::string_view selector) {
  // Example: " Local " trims to "Local", matches a local word and returns the local host. If the
  // list lacks the local host, "Local" falls through to the id, alias and name passes.
  std::string_view wanted = text::trim(selector);
  if (text::equals_ignoring_ascii_case(wanted, "this mac") ||
      text::equals_ignoring_ascii_case(wanted, "local")) {
    for (const auto& t : targets) {
      if (t.id == local_host_id()) return t;
    }
  }
  for (const auto& t : targets) {
    if (t.id.str() == wanted) return t;
  }
  for (const auto& t : targets) {
    // target_alias gives every Local target the fixed word "local", so Local targets are skipped
    // and only SSH and command aliases match here.
    if (!std::holds_alternative<target_kind::Local>(t.target) && target_alias(t.target) == wanted) {
      return t;
    }
  }
  for (const auto& t : targets) {
    if (t.display_name == wanted) return t;
  }
  return std::unexpected(make_error(
      ErrorCode::not_found, fmt::format("target '{}' not found", text::excerpt(wanted)), false));
}

std::optional<std::string> aws_profile_of_target(const TargetSummary& target) {
  // "aws:dev" gives "dev"; "plim:default" or no alias gives nullopt.
  if (!target.compute_account_alias || !target.compute_account_alias->starts_with("aws:")) {
    return std::nullopt;
  }
  return target.compute_account_alias->substr(4);
}

std::string default_target_cwd(const HostId& target) {
  // Any target other than the local host gets "~".
  if (target != local_host_id()) return "~";
  const char* home = std::getenv("HOME");
  // If HOME is unset or is not valid UTF-8, the directory falls back to /tmp.
  if (home && is_valid_utf8(home)) return home;
  return "/tmp";
}

std::optional<std::string> default_compute_alias(const std::optional<std::string>& alias,
                                                 std::optional<TargetPreset> preset) {
  // An explicit alias wins even when a preset is given.
  if (alias) return alias;
  if (preset == TargetPreset::aws) return "aws:default";
  if (preset == TargetPreset::plim) return "plim:default";
  return std::nullopt;
}

}  // namespace wexl::state
