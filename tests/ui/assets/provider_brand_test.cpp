/*
 * Checks how ProviderBrand picks a brand for a target summary and for an account provider, and
 * that each brand's label and numeric value line up. The builders target, ssh and command assemble
 * TargetSummary values, so one table can put each input beside its expected brand. for_target runs
 * over every row, and a failing row is reported by its description. The rows fix the order of the
 * rules: a recognised compute-account prefix decides first, and only then the target kind's alias,
 * host or exec command.
 */
#include "ui/assets/provider_brand.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wexl::ui {
namespace {

// Only the kind and the optional compute account are set; every other field keeps its default.
TargetSummary target(TargetKind kind, std::optional<std::string> compute_account = std::nullopt) {
  TargetSummary t;
  t.target = std::move(kind);
  t.compute_account_alias = std::move(compute_account);
  return t;
}

// The host defaults to none, so the SSH rules can be tried on the alias alone.
TargetKind ssh(std::string alias, std::optional<std::string> host = std::nullopt) {
  return target_kind::Ssh{std::move(alias), std::move(host)};
}

// The alias defaults to "box", which matches no brand rule, so the exec text alone decides unless
// a row passes its own alias.
TargetKind command(std::string exec, std::string alias = "box") {
  return target_kind::Command{.alias = std::move(alias), .exec_cmd = std::move(exec)};
}

// One row: a description printed on failure, the input summary and the brand it must give.
struct BrandCase {
  const char* what;
  TargetSummary target;
  ProviderBrand::Value expect;
};

// The rows pin the rules. Account prefixes match case-sensitively: "AWS:x" falls through to the
// kind. SSH aliases and host names are compared lower-cased, and an AWS match on either comes
// before any plim test. "plim" counts as a dot-bounded label only when more follows it, so
// "dev.plim" stays Ssh. A command must start with a known tool followed by a blank and more text,
// so "aws" alone and "dockerd" give Custom. Leading white space, including U+2003, is skipped. A
// plim- alias on a command target wins whatever the command.
TEST(ProviderBrand, ForTargetFirstRuleWins) {
  const BrandCase cases[] = {
      // The compute account comes before the kind.
      {"local", target(target_kind::Local{}), ProviderBrand::Local},
      {"aws account on local", target(target_kind::Local{}, "aws:prod"), ProviderBrand::Aws},
      {"account exactly plim:", target(target_kind::Local{}, "plim:"), ProviderBrand::Plim},
      {"account exactly aws:", target(ssh("box"), "aws:"), ProviderBrand::Aws},
      {"account shorter than aws:", target(target_kind::Local{}, "aws"), ProviderBrand::Local},
      {"account in capitals is no prefix", target(target_kind::Local{}, "AWS:x"),
       ProviderBrand::Local},
      {"plim account on a docker target", target(command("docker exec -it c sh"), "plim:dev"),
       ProviderBrand::Plim},
      {"other account", target(ssh("box"), "local:this-mac"), ProviderBrand::Ssh},
      // SSH: aliases and host names lower-cased.
      {"ec2 alias", target(ssh("ec2-build")), ProviderBrand::Aws},
      {"EC2 alias in capitals", target(ssh("EC2-Build")), ProviderBrand::Aws},
      {"instance id alias", target(ssh("i-0abc123")), ProviderBrand::Aws},
      {"managed instance alias", target(ssh("mi-0abc123")), ProviderBrand::Aws},
      {"aws- alias", target(ssh("AWS-bastion")), ProviderBrand::Aws},
      {"alias too short for i-", target(ssh("i")), ProviderBrand::Ssh},
      {"public EC2 name as alias", target(ssh("web.ec2-3-91-1-2.compute-1.amazonaws.com")),
       ProviderBrand::Aws},
      {"internal name as alias", target(ssh("ip-10-0-1-5.eu-west-1.compute.internal")),
       ProviderBrand::Aws},
      {"domain without its dot", target(ssh("amazonaws.com")), ProviderBrand::Ssh},
      {"host name i-", target(ssh("build", "i-0123456789abcdef0")), ProviderBrand::Aws},
      {"host name in capitals", target(ssh("build", "EC2-54-1-2-3")), ProviderBrand::Aws},
      {"host name public domain", target(ssh("build", "ec3.us-west-2.COMPUTE.AMAZONAWS.COM")),
       ProviderBrand::Aws},
      {"aws host wins over plim alias", target(ssh("plim-x", "aws-host")), ProviderBrand::Aws},
      {"plim- alias", target(ssh("plim-dev")), ProviderBrand::Plim},
      {"PLIM- alias", target(ssh("PLIM-x")), ProviderBrand::Plim},
      {"plim label in alias", target(ssh("dev.plim.example")), ProviderBrand::Plim},
      {"alias ending in plim", target(ssh("devplim")), ProviderBrand::Ssh},
      {"alias ending in .plim", target(ssh("dev.plim")), ProviderBrand::Ssh},
      {"plim label in host name", target(ssh("dev", "box.PLIM.run")), ProviderBrand::Plim},
      {"plim- host name", target(ssh("dev", "plim-7")), ProviderBrand::Plim},
      {"plain ssh", target(ssh("devbox", "10.0.0.5")), ProviderBrand::Ssh},
      {"empty ssh", target(ssh("")), ProviderBrand::Ssh},
      // Commands: the exec command as written, after leading white space.
      {"docker after two blanks", target(command("  docker exec -it web bash")),
       ProviderBrand::Docker},
      {"docker after a tab and an em space", target(command("\t\u2003docker exec -it web sh")),
       ProviderBrand::Docker},
      {"podman", target(command("podman exec -it web sh")), ProviderBrand::Docker},
      {"Docker capitalised", target(command("Docker exec -it web sh")), ProviderBrand::Custom},
      {"docker without a blank", target(command("dockerd")), ProviderBrand::Custom},
      {"kubectl", target(command("kubectl exec -it pod -- sh")), ProviderBrand::Kubernetes},
      {"kubectl alone", target(command("kubectl")), ProviderBrand::Custom},
      {"orb with arguments", target(command("orb -m ubuntu")), ProviderBrand::OrbStack},
      {"aws with arguments", target(command("aws ssm start-session --target i-1")),
       ProviderBrand::Aws},
      {"aws alone", target(command("aws")), ProviderBrand::Custom},
      {"sh", target(command("sh")), ProviderBrand::Custom},
      {"empty command", target(command("")), ProviderBrand::Custom},
      {"plim command", target(command("plim exec dev --")), ProviderBrand::Plim},
      {"plim alone", target(command("plim")), ProviderBrand::Custom},
      {"plim- alias, any command", target(command("docker exec x sh", "PlIm-Sandbox")),
       ProviderBrand::Plim},
      {"plim- alias, short command", target(command("sh", "plim-a")), ProviderBrand::Plim},
      {"custom", target(command("ssh -t jump", "jump")), ProviderBrand::Custom},
  };
  // EXPECT rather than ASSERT, so every mismatching row is reported in the same run.
  for (const BrandCase& c : cases) {
    EXPECT_EQ(ProviderBrand::for_target(c.target), c.expect) << c.what;
  }
}

// Maps each listed account provider to its brand, then pins each brand's label and its round trip
// through the enum. codex maps to OpenAi, whose label is "Codex".
TEST(ProviderBrand, ForAccountProviderAndLabels) {
  const std::pair<AccountProvider, ProviderBrand::Value> providers[] = {
      {AccountProvider::local, ProviderBrand::Local},
      {AccountProvider::ssh, ProviderBrand::Ssh},
      {AccountProvider::aws, ProviderBrand::Aws},
      {AccountProvider::plim, ProviderBrand::Plim},
      {AccountProvider::claude, ProviderBrand::Claude},
      {AccountProvider::codex, ProviderBrand::OpenAi},
      {AccountProvider::antigravity, ProviderBrand::Antigravity},
  };
  for (auto [provider, brand] : providers) {
    EXPECT_EQ(ProviderBrand::for_account_provider(provider), brand) << static_cast<int>(provider);
  }

  // Indexed by the enum's numeric value, so this array also fixes the declaration order of the
  // values, from Local ("This Mac") to Custom.
  const char* labels[] = {"This Mac", "AWS",    "Plim",  "Docker",      "K8s",   "OrbStack",
                          "SSH",      "Claude", "Codex", "Antigravity", "Custom"};
  // Building a brand from each index and converting it back must give the same index, so the
  // wrapper keeps its value unchanged.
  for (int i = 0; i < ProviderBrand::kCount; ++i) {
    ProviderBrand brand(static_cast<ProviderBrand::Value>(i));
    EXPECT_EQ(brand.label(), labels[i]) << i;
    EXPECT_EQ(static_cast<int>(static_cast<ProviderBrand::Value>(brand)), i);
  }
  // Custom is pinned at 10, the last of the eleven labels.
  EXPECT_EQ(static_cast<int>(ProviderBrand::Custom), 10);
}

}  // namespace
}  // namespace wexl::ui
