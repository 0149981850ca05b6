/*
 * Expands a connector preset and its target argument into a new target's alias and TargetKind, and
 * derives the badge and transport text shown for an existing target. expand_preset trims its
 * inputs and checks the alias, then applies one rule per preset before formatting the target into
 * shell command lines. Plim, Docker, OrbStack and Kubernetes names must pass is_safe_target_token,
 * while SSH and AWS hosts only need is_valid_ssh_target. kind_badge looks at the compute account
 * prefix first, then falls to ssh_badge or command_badge, which match the host or command text
 * against fixed fragments.
 */
#include "proto/model_preset.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "proto/text.h"

namespace wexl {
namespace {

// Host-name fragments by which a target is recognised as an AWS host or a Plim sandbox.
constexpr std::array<std::string_view, 2> kAwsDomains{".amazonaws.com", ".compute.internal"};
// Matched against the start of the lowercased alias or hostname in ssh_badge.
constexpr std::array<std::string_view, 4> kAwsPrefixes{"i-", "mi-", "ec2-", "aws-"};
constexpr std::string_view kPlimDomainLabel = ".plim.";

// ASCII only: every byte of a multi-byte UTF-8 sequence fails these ranges, so a token can never
// hold non-ASCII text.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

bool only_token_chars(std::string_view s) { return std::all_of(s.begin(), s.end(), is_token_char); }

// Folds only A-Z and leaves every other byte as it is, so comparisons against the lowercase
// fragments above ignore ASCII case only.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool starts_with_any(std::string_view s, const auto& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](auto p) { return s.starts_with(p); });
}

bool contains_any(std::string_view s, const auto& parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](auto p) { return s.find(p) != std::string_view::npos; });
}

StructuredError invalid(std::string message) {
  return make_error(ErrorCode::invalid_argument, std::move(message), false);
}

// Looser than a token: up to 128 bytes of any text without whitespace or control characters, so
// '@' and ':' are accepted; only a leading '-' is refused.
bool is_valid_ssh_target(std::string_view t) {
  return !t.empty() && t.size() <= 128 && !t.starts_with('-') &&
         !text::has_whitespace_or_control(t);
}

target_kind::Command command_kind(std::string alias, std::string exec, std::string attach,
                                  std::optional<std::string> provision,
                                  std::optional<std::string> teardown) {
  return {std::move(alias), std::move(exec), std::move(attach), std::move(provision),
          std::move(teardown)};
}

// AWS is checked before PLIM, so an alias like "i-0abc" or a hostname ending in
// ".compute.internal" gives "AWS" even if the other field names a Plim sandbox. Both texts are
// lowercased first, so "EC2-Host" matches "ec2-". A missing hostname becomes empty and matches
// nothing.
std::string_view ssh_badge(const target_kind::Ssh& ssh) {
  std::string a = lower_ascii(ssh.ssh_alias);
  std::string h = lower_ascii(ssh.hostname.value_or(""));
  if (starts_with_any(a, kAwsPrefixes) || contains_any(a, kAwsDomains)) return "AWS";
  if (starts_with_any(h, kAwsPrefixes) || contains_any(h, kAwsDomains)) return "AWS";
  if (a.starts_with("plim-") || a.find(kPlimDomainLabel) != std::string::npos) return "PLIM";
  if (h.starts_with("plim-")) return "PLIM";
  if (h.find(kPlimDomainLabel) != std::string::npos) return "PLIM";
  return "SSH";
}

// Leading whitespace is skipped one character at a time, so "  docker exec ..." still counts as
// DOCKER. Each tool name must be followed by a space, so a bare "docker" or "dockerd ..." falls to
// "CLI". PLIM also matches on a lowercased alias starting with "plim-".
std::string_view command_badge(const target_kind::Command& command) {
  std::string_view e = command.exec_cmd;
  while (!e.empty()) {
    size_t next = 0;
    if (!text::is_whitespace(text::next_char(e, next))) break;
    e.remove_prefix(next);
  }
  std::string a = lower_ascii(command.alias);
  if (e.starts_with("plim ") || a.starts_with("plim-")) return "PLIM";
  if (e.starts_with("aws ")) return "AWS";
  if (e.starts_with("docker ") || e.starts_with("podman ")) return "DOCKER";
  if (e.starts_with("kubectl ")) return "K8S";
  if (e.starts_with("orb ")) return "ORB";
  return "CLI";
}

}  // namespace

// These names are spliced unquoted into the connector command lines below. '/' is not a token
// character, which is why Kubernetes splits namespace/pod before checking each part.
bool is_safe_target_token(std::string_view t) {
  return !t.empty() && t.size() <= 96 && t != "." && t != ".." && !t.starts_with('-') &&
         only_token_chars(t);
}

bool is_safe_aws_profile(std::string_view t) {
  return !t.empty() && t.size() <= 64 && !t.starts_with('-') && only_token_chars(t);
}

// An alias that is empty after trimming counts as absent. The command presets then use the target,
// or for Kubernetes the joined namespace and pod, as the alias.
std::expected<ExpandedPreset, StructuredError> expand_preset(
    TargetPreset preset, std::string_view target_text, std::optional<std::string_view> alias_text) {
  std::string target(text::trim(target_text));
  std::optional<std::string> alias;
  if (alias_text) {
    std::string trimmed(text::trim(*alias_text));
    if (!trimmed.empty()) alias = std::move(trimmed);
  }
  // An alias may be at most 96 bytes, with no leading '-', no '/', no whitespace or control
  // characters, and not "." or "..". Unlike a token, it may contain other punctuation or non-ASCII
  // text.
  if (alias &&
      (alias->size() > 96 || alias->starts_with('-') || alias->find('/') != std::string::npos ||
       *alias == "." || *alias == ".." || text::has_whitespace_or_control(*alias))) {
    return std::unexpected(
        invalid(fmt::format("invalid target alias '{}'", text::excerpt(*alias))));
  }
  auto token_error = [&](std::string_view what) {
    return std::unexpected(invalid(fmt::format(
        "invalid {} '{}': expected [A-Za-z0-9._-], no leading '-'", what, text::excerpt(target))));
  };
  switch (preset) {
    case TargetPreset::ssh:
      if (!is_valid_ssh_target(target)) {
        return std::unexpected(
            invalid(fmt::format("invalid SSH alias '{}'", text::excerpt(target))));
      }
      return ExpandedPreset{target, target_kind::Ssh{target, std::nullopt}};
    case TargetPreset::aws:
      if (!is_valid_ssh_target(target)) {
        return std::unexpected(
            invalid(fmt::format("invalid AWS EC2/SSM host '{}'", text::excerpt(target))));
      }
      // Unlike plain SSH, the host is also stored as the hostname, so transport_summary shows it
      // twice: "ssh i-0abc (i-0abc)".
      return ExpandedPreset{target, target_kind::Ssh{target, target}};
    case TargetPreset::plim: {
      if (!is_safe_target_token(target)) return token_error("Plim sandbox name");
      std::string name = alias.value_or(target);
      // Example: target "box1" with no alias gives alias "box1", exec "plim ssh box1 -- /bin/sh
      // -s", attach "plim ssh -t box1 --", provision "plim resume box1" and teardown "plim stop
      // box1".
      return ExpandedPreset{
          name,
          command_kind(name, fmt::format("plim ssh {} -- /bin/sh -s", target),
                       fmt::format("plim ssh -t {} --", target),
                       fmt::format("plim resume {}", target), fmt::format("plim stop {}", target))};
    }
    case TargetPreset::docker: {
      if (!is_safe_target_token(target)) return token_error("Docker container name");
      std::string name = alias.value_or(target);
      return ExpandedPreset{name,
                            command_kind(name, fmt::format("docker exec -i {} /bin/sh -s", target),
                                         fmt::format("docker exec -it {}", target),
                                         fmt::format("docker start {}", target),
                                         fmt::format("docker stop {}", target))};
    }
    case TargetPreset::orb_stack: {
      if (!is_safe_target_token(target)) return token_error("OrbStack VM name");
      std::string name = alias.value_or(target);
      return ExpandedPreset{
          name, command_kind(name, fmt::format("orb -m {} /bin/sh -s", target),
                             fmt::format("orb -m {}", target), fmt::format("orb start {}", target),
                             fmt::format("orb stop {}", target))};
    }
    case TargetPreset::kubernetes: {
      // Only the first '/' splits, so "ns/pod/x" gives pod "pod/x", which then fails the token
      // check.
      size_t slash = target.find('/');
      if (slash != std::string::npos) {
        std::string ns = target.substr(0, slash);
        std::string pod = target.substr(slash + 1);
        if (!is_safe_target_token(ns) || !is_safe_target_token(pod)) {
          return std::unexpected(invalid(fmt::format(
              "invalid Kubernetes target '{}': expected [namespace/]pod with [A-Za-z0-9._-]",
              text::excerpt(target))));
        }
        // The default alias joins the parts with '-': "prod/web-1" becomes "prod-web-1".
        // Kubernetes targets get no provision or teardown command.
        std::string name = alias.value_or(fmt::format("{}-{}", ns, pod));
        return ExpandedPreset{
            name, command_kind(name, fmt::format("kubectl exec -i -n {} {} -- /bin/sh -s", ns, pod),
                               fmt::format("kubectl exec -it -n {} {} --", ns, pod), std::nullopt,
                               std::nullopt)};
      }
      if (!is_safe_target_token(target)) {
        return std::unexpected(invalid(
            fmt::format("invalid Kubernetes pod '{}': expected [namespace/]pod with [A-Za-z0-9._-]",
                        text::excerpt(target))));
      }
      std::string name = alias.value_or(target);
      return ExpandedPreset{
          name,
          command_kind(name, fmt::format("kubectl exec -i {} -- /bin/sh -s", target),
                       fmt::format("kubectl exec -it {} --", target), std::nullopt, std::nullopt)};
    }
    // custom falls through to the error below, because its commands are not derived from a target
    // argument.
    case TargetPreset::custom:
      break;
  }
  return std::unexpected(invalid("custom target preset requires explicit exec_cmd and attach_cmd"));
}

// The compute account prefix wins over the transport, so a local target whose account is "aws:..."
// is badged "AWS". Otherwise the variant decides, and the final std::get is reached only for
// Command, the one alternative left.
std::string_view kind_badge(const TargetSummary& target) {
  std::string_view compute;
  if (target.compute_account_alias) compute = *target.compute_account_alias;
  if (compute.starts_with("aws:")) return "AWS";
  if (compute.starts_with("plim:")) return "PLIM";
  if (std::holds_alternative<target_kind::Local>(target.target)) return "LOCAL";
  if (auto* ssh = std::get_if<target_kind::Ssh>(&target.target)) return ssh_badge(*ssh);
  return command_badge(std::get<target_kind::Command>(target.target));
}

std::string transport_summary(const TargetSummary& target) {
  if (std::holds_alternative<target_kind::Local>(target.target)) return "This Mac (direct PTY)";
  if (auto* ssh = std::get_if<target_kind::Ssh>(&target.target)) {
    if (ssh->hostname) return fmt::format("ssh {} ({})", ssh->ssh_alias, *ssh->hostname);
    return fmt::format("ssh {}", ssh->ssh_alias);
  }
  // For a command target, the attach command itself is the summary.
  return std::get<target_kind::Command>(target.target).attach_cmd;
}

}  // namespace wexl
