/*
 * Picks the brand mark for a target, an account provider or an agent CLI. for_target first uses a
 * compute account alias prefix and then the target's kind. SSH targets are matched on their
 * lower-cased alias and host name against AWS and plim name shapes, and command targets on the
 * first word of their exec command. label maps each value to a fixed text by its number.
 */
#include "ui/assets/provider_brand.h"

#include <array>
#include <span>
#include <string>
#include <variant>

#include "proto/text.h"

namespace wexl::ui {
namespace {

// The two domain parts that mark an EC2 machine in an SSH alias or host name. AWS names public
// instance addresses ec2-<address>.<region>.compute.amazonaws.com (compute-1.amazonaws.com in
// us-east-1), all under its own domain, and private ones ip-<address>.<region>.compute.internal.
constexpr std::array<std::string_view, 2> kAwsDomainParts = {".amazonaws.com", ".compute.internal"};
// Instance ids (i-, mi- for managed instances) and the usual names given to EC2 hosts.
constexpr std::array<std::string_view, 4> kAwsPrefixes = {"i-", "mi-", "ec2-", "aws-"};

// Lower-cases ASCII letters only, so the bytes of multi-byte UTF-8 characters are kept as they are
// and the length is unchanged.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Skips the leading characters that text::is_whitespace accepts, reading them with
// text::next_char, and returns the rest as a view into `s`; empty or all-whitespace input gives an
// empty view.
std::string_view trim_leading_whitespace(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i;
    if (!text::is_whitespace(text::next_char(s, next))) break;
    i = next;
  }
  return s.substr(i);
}

bool starts_with_any(std::string_view s, std::span<const std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (s.starts_with(p)) return true;
  }
  return false;
}

bool contains_any(std::string_view s, std::span<const std::string_view> parts) {
  for (std::string_view p : parts) {
    if (s.find(p) != std::string_view::npos) return true;
  }
  return false;
}

bool names_aws_machine(std::string_view lowered) { return starts_with_any(lowered, kAwsPrefixes); }

bool names_plim_machine(std::string_view lowered) {
  return lowered.starts_with("plim-") || lowered.find(".plim.") != std::string_view::npos;
}

// The alias is tested before the host name, and AWS before Plim, so a name that fits both is AWS;
// a missing host name becomes an empty string, which matches nothing. Example: alias "prod" with
// host "EC2-1-2-3-4.compute-1.amazonaws.com" lower-cases to a host containing ".amazonaws.com",
// giving Aws.
ProviderBrand brand_of_ssh(const target_kind::Ssh& ssh) {
  std::string alias = ascii_lower(ssh.ssh_alias);
  std::string host = ascii_lower(ssh.hostname.value_or(""));
  if (names_aws_machine(alias) || contains_any(alias, kAwsDomainParts)) return ProviderBrand::Aws;
  if (names_aws_machine(host) || contains_any(host, kAwsDomainParts)) return ProviderBrand::Aws;
  if (names_plim_machine(alias) || names_plim_machine(host)) return ProviderBrand::Plim;
  return ProviderBrand::Ssh;
}

// The exec command is compared as written: "Docker exec" is no docker command.
ProviderBrand brand_of_command(const target_kind::Command& cmd) {
  // Only leading whitespace is dropped; the command keeps its case, while the alias is
  // lower-cased. Example: "  docker exec web sh" gives Docker, but "kubectl" with no following
  // space gives Custom.
  std::string_view exec = trim_leading_whitespace(cmd.exec_cmd);
  if (exec.starts_with("plim ")) return ProviderBrand::Plim;
  if (ascii_lower(cmd.alias).starts_with("plim-")) return ProviderBrand::Plim;
  // Every tool prefix tested below is at least four characters long, so a shorter command can
  // match none of them.
  if (exec.size() < 4) return ProviderBrand::Custom;
  if (exec.starts_with("aws ")) return ProviderBrand::Aws;
  if (exec.starts_with("docker ") || exec.starts_with("podman ")) return ProviderBrand::Docker;
  if (exec.starts_with("kubectl ")) return ProviderBrand::Kubernetes;
  if (exec.starts_with("orb ")) return ProviderBrand::OrbStack;
  return ProviderBrand::Custom;
}

}  // namespace

// The account prefix overrides the target's kind: a local target whose account alias starts with
// "aws:" is marked Aws.
ProviderBrand ProviderBrand::for_target(const TargetSummary& target) {
  if (const auto& account = target.compute_account_alias) {
    if (account->starts_with("aws:")) return Aws;
    if (account->starts_with("plim:")) return Plim;
  }
  if (std::holds_alternative<target_kind::Local>(target.target)) return Local;
  if (const auto* ssh = std::get_if<target_kind::Ssh>(&target.target)) return brand_of_ssh(*ssh);
  // Reached only for a target that is neither Local nor Ssh; std::get throws
  // std::bad_variant_access if it holds anything but a Command.
  return brand_of_command(std::get<target_kind::Command>(target.target));
}

ProviderBrand ProviderBrand::for_account_provider(AccountProvider provider) {
  switch (provider) {
    case AccountProvider::local:
      return Local;
    case AccountProvider::ssh:
      return Ssh;
    case AccountProvider::aws:
      return Aws;
    case AccountProvider::plim:
      return Plim;
    case AccountProvider::claude:
      return Claude;
    case AccountProvider::codex:
      // The codex provider takes the OpenAi mark, whose label reads "Codex".
      return OpenAi;
    case AccountProvider::antigravity:
      return Antigravity;
  }
  return Custom;
}

ProviderBrand ProviderBrand::for_agent(AgentCli cli) {
  switch (cli) {
    case AgentCli::claude:
      return Claude;
    case AgentCli::codex:
      return OpenAi;
    case AgentCli::antigravity:
      return Antigravity;
  }
  return Claude;
}

std::string_view ProviderBrand::label() const {
  static constexpr std::array<std::string_view, kCount> kLabels = {
      "This Mac", "AWS",    "Plim",  "Docker",      "K8s",   "OrbStack",
      "SSH",      "Claude", "Codex", "Antigravity", "Custom"};
  // Indexed by the enum's numeric value, so the labels must stay in Value's order; any value at or
  // past kCount reads "Custom".
  return value_ < kCount ? kLabels[value_] : "Custom";
}

}  // namespace wexl::ui
