#pragma once
// How host operations name a target: a free-text selector resolved against the stored targets,
// and the small rules every host operation shares.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/error.h"
#include "proto/model.h"

namespace wexl::state {

// Trimmed, then "this mac" or "local" (ASCII case ignored) for hst_local, else an exact id,
// else the alias of an SSH or command target, else an exact display name.
std::expected<TargetSummary, StructuredError> find_target(const std::vector<TargetSummary>& targets,
                                                          std::string_view selector);

// "hst_local", "this mac" or "local", ASCII case ignored; the caller trims first.
bool is_local_host_word(std::string_view text);
// "local", the SSH alias, or the connector's alias.
std::string target_alias(const TargetKind& kind);
// The profile after a leading "aws:" of the target's compute account alias.
std::optional<std::string> aws_profile_of_target(const TargetSummary& target);
// HOME (valid UTF-8) or "/tmp" for this machine; "~" elsewhere.
std::string default_target_cwd(const HostId& target);
// A given alias stays; the aws and plim presets give their default accounts.
std::optional<std::string> default_compute_alias(const std::optional<std::string>& alias,
                                                 std::optional<TargetPreset> preset);

}  // namespace wexl::state
