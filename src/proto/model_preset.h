#pragma once
// Connector presets turn a preset and a target argument into the alias and TargetKind of a new
// target, checking every name that ends up inside a command line. Also the short badge and the
// one-line transport text that listings show for a target.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "proto/error.h"
#include "proto/model_target.h"

namespace wexl {

enum class TargetPreset { ssh, aws, plim, docker, kubernetes, orb_stack, custom };

struct ExpandedPreset {
  std::string alias;
  TargetKind kind;
};

std::expected<ExpandedPreset, StructuredError> expand_preset(TargetPreset preset,
                                                             std::string_view target,
                                                             std::optional<std::string_view> alias);

// "LOCAL", "SSH", "AWS", "CLI", "ORB", "K8S", "PLIM" or "DOCKER".
std::string_view kind_badge(const TargetSummary& target);
std::string transport_summary(const TargetSummary& target);

// 1..96 bytes of [A-Za-z0-9._-], not "." or "..", no leading "-".
bool is_safe_target_token(std::string_view text);
// 1..64 bytes of [A-Za-z0-9._-], no leading "-".
bool is_safe_aws_profile(std::string_view text);

}  // namespace wexl

namespace wexl::json {
template <>
struct EnumInfo<TargetPreset> {
  static constexpr std::array<std::string_view, 7> names{
      "ssh", "aws", "plim", "docker", "kubernetes", "orb_stack", "custom"};
};
}  // namespace wexl::json
