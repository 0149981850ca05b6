// The operations on single records: preset expansion, badges, transport texts, name checks,
// account methods, folder locations and the bytes of injected mail.

#include <gtest/gtest.h>

#include "proto/json_codec.h"
#include "proto/model.h"

namespace wexl {
namespace {

using json::to_json;

// Reduces an expansion to "alias kind-json" on success or "! message" on failure. It also checks
// that every refusal is invalid_argument, not retryable and without a hint.
std::string expansion(TargetPreset preset, std::string_view target,
                      std::optional<std::string_view> alias = std::nullopt) {
  auto result = expand_preset(preset, target, alias);
  if (!result) {
    EXPECT_EQ(result.error().code, ErrorCode::invalid_argument);
    EXPECT_FALSE(result.error().retryable);
    EXPECT_FALSE(result.error().hint);
    return "! " + result.error().message;
  }
  return result->alias + " " + to_json(result->kind);
}

// For ssh, the trimmed target becomes the alias: "  box  " gives box, and a valid alias such as
// "ignored" does not replace it, yet an invalid alias is still refused. SSH aliases are accepted
// up to 128 characters. From 129 on, the quoted value is cut to 120 characters plus an ellipsis
// (U+2026), while a 97-character alias is quoted whole. The aws preset also copies the target into
// hostname, and an empty target is refused.
TEST(ExpandPreset, Table) {
  using P = TargetPreset;
  // This is the longest name the docker preset accepts; one more character is refused with the
  // name quoted in full. A blank alias ("  ") falls back to the container name, while plim's
  // "mine" replaces it. Kubernetes turns ns/pod into the alias ns-pod plus an -n flag and writes
  // no provision or teardown command. A bad shape (a/b/c, /pod) is reported as a target, and a
  // leading dash as a pod.
  const std::string n96(96, 'n');
  struct Case {
    TargetPreset preset;
    std::string target;
    std::optional<std::string> alias;
    std::string expected;
  } cases[] = {
      {P::ssh, "  box  ", "ignored", R"(box {"kind":"ssh","ssh_alias":"box"})"},
      {P::ssh,
       std::string(128, 'h'),
       {},
       std::string(128, 'h') + R"( {"kind":"ssh","ssh_alias":")" + std::string(128, 'h') + "\"}"},
      // A pasted value is quoted back cut to 120 characters.
      {P::ssh,
       std::string(129, 'h'),
       {},
       "! invalid SSH alias '" + std::string(120, 'h') + "\u2026'"},
      {P::ssh,
       std::string(10000, 'h'),
       {},
       "! invalid SSH alias '" + std::string(120, 'h') + "\u2026'"},
      {P::ssh, "box", std::string(10000, 'a'),
       "! invalid target alias '" + std::string(120, 'a') + "\u2026'"},
      {P::ssh, "-oProxy", {}, "! invalid SSH alias '-oProxy'"},
      {P::ssh, "a b", {}, "! invalid SSH alias 'a b'"},
      {P::aws,
       "i-0123456789abcdef0",
       {},
       R"(i-0123456789abcdef0 {"kind":"ssh","ssh_alias":"i-0123456789abcdef0","hostname":"i-0123456789abcdef0"})"},
      {P::aws, "", {}, "! invalid AWS EC2/SSM host ''"},
      {P::docker, "web", "  ",
       R"(web {"kind":"command","alias":"web","exec_cmd":"docker exec -i web /bin/sh -s","attach_cmd":"docker exec -it web","provision_cmd":"docker start web","teardown_cmd":"docker stop web"})"},
      {P::docker,
       n96,
       {},
       n96 + R"( {"kind":"command","alias":")" + n96 + R"(","exec_cmd":"docker exec -i )" + n96 +
           R"( /bin/sh -s","attach_cmd":"docker exec -it )" + n96 +
           R"(","provision_cmd":"docker start )" + n96 + R"(","teardown_cmd":"docker stop )" + n96 +
           R"("})"},
      {P::docker,
       n96 + "n",
       {},
       "! invalid Docker container name '" + n96 + "n': expected [A-Za-z0-9._-], no leading '-'"},
      {P::docker,
       "..",
       {},
       "! invalid Docker container name '..': expected [A-Za-z0-9._-], no leading '-'"},
      {P::plim, "sb", "mine",
       R"(mine {"kind":"command","alias":"mine","exec_cmd":"plim ssh sb -- /bin/sh -s","attach_cmd":"plim ssh -t sb --","provision_cmd":"plim resume sb","teardown_cmd":"plim stop sb"})"},
      {P::plim,
       "a;b",
       {},
       "! invalid Plim sandbox name 'a;b': expected [A-Za-z0-9._-], no leading '-'"},
      {P::orb_stack,
       "vm1",
       {},
       R"(vm1 {"kind":"command","alias":"vm1","exec_cmd":"orb -m vm1 /bin/sh -s","attach_cmd":"orb -m vm1","provision_cmd":"orb start vm1","teardown_cmd":"orb stop vm1"})"},
      {P::orb_stack,
       "-x",
       {},
       "! invalid OrbStack VM name '-x': expected [A-Za-z0-9._-], no leading '-'"},
      {P::kubernetes,
       "ns/pod",
       {},
       R"(ns-pod {"kind":"command","alias":"ns-pod","exec_cmd":"kubectl exec -i -n ns pod -- /bin/sh -s","attach_cmd":"kubectl exec -it -n ns pod --"})"},
      {P::kubernetes,
       "pod",
       {},
       R"(pod {"kind":"command","alias":"pod","exec_cmd":"kubectl exec -i pod -- /bin/sh -s","attach_cmd":"kubectl exec -it pod --"})"},
      {P::kubernetes,
       "a/b/c",
       {},
       "! invalid Kubernetes target 'a/b/c': expected [namespace/]pod with [A-Za-z0-9._-]"},
      {P::kubernetes,
       "/pod",
       {},
       "! invalid Kubernetes target '/pod': expected [namespace/]pod with [A-Za-z0-9._-]"},
      {P::kubernetes,
       "-pod",
       {},
       "! invalid Kubernetes pod '-pod': expected [namespace/]pod with [A-Za-z0-9._-]"},
      {P::custom, "x", {}, "! custom target preset requires explicit exec_cmd and attach_cmd"},
      {P::custom, "x", "a/b", "! invalid target alias 'a/b'"},
      {P::ssh, "x", "-a", "! invalid target alias '-a'"},
      {P::ssh, "x", "..", "! invalid target alias '..'"},
      {P::ssh, "x", "a\tb", "! invalid target alias 'a\tb'"},
      {P::ssh, "x", std::string(97, 'a'), "! invalid target alias '" + std::string(97, 'a') + "'"},
  };
  // Custom needs explicit commands, so it is refused even with a usable target. The alias checks
  // refuse a slash, a leading dash, "..", a tab and 97 characters.
  for (const auto& c : cases) {
    // The views point into the case's own string, which lives through the call.
    std::optional<std::string_view> alias;
    if (c.alias) alias = *c.alias;
    EXPECT_EQ(expansion(c.preset, c.target, alias), c.expected) << c.target;
  }
}

// Builds a summary with the fixed id hst_t, the name "t" and Unknown availability. Only the kind
// and the optional compute string vary between cases.
TargetSummary target_of(TargetKind kind, std::optional<std::string> compute = std::nullopt) {
  return TargetSummary{
      *HostId::parse("hst_t"),      "t",         std::move(kind), std::move(compute),
      host_availability::Unknown{}, std::nullopt};
}

// Every command target attaches with "attach here", which is what transport_summary returns for
// it.
target_kind::Command command(std::string exec, std::string alias = "box") {
  return {std::move(alias), std::move(exec), "attach here", std::nullopt, std::nullopt};
}

// A compute string prefixed aws: or plim: decides the badge, even over a docker command. For ssh,
// an EC2- alias, an mi- hostname, a .compute.internal hostname or an amazonaws.com alias gives
// AWS; a plim- alias or hostname gives PLIM; anything else gives SSH. Commands are matched after
// leading blanks: "Docker exec" is CLI, bare kubectl is CLI while kubectl exec is K8S, and a Plim-
// alias gives PLIM.
TEST(KindBadge, Table) {
  struct Case {
    TargetSummary target;
    std::string_view badge;
  } cases[] = {
      {target_of(target_kind::Local{}), "LOCAL"},
      {target_of(target_kind::Local{}, "aws:dev"), "AWS"},
      {target_of(command("docker exec -i x sh"), "aws:dev"), "AWS"},
      {target_of(command("sh"), "plim:default"), "PLIM"},
      {target_of(target_kind::Ssh{"EC2-host", {}}), "AWS"},
      {target_of(target_kind::Ssh{"box", "mi-123"}), "AWS"},
      {target_of(target_kind::Ssh{"box", "ip-1.eu-west-1.compute.internal"}), "AWS"},
      {target_of(target_kind::Ssh{"db.us-east-1.amazonaws.com", {}}), "AWS"},
      {target_of(target_kind::Ssh{"plim-dev", {}}), "PLIM"},
      {target_of(target_kind::Ssh{"box", "plim-x"}), "PLIM"},
      {target_of(target_kind::Ssh{"box", "example.org"}), "SSH"},
      {target_of(command("  docker exec -i web /bin/sh -s")), "DOCKER"},
      {target_of(command("podman exec -i web sh")), "DOCKER"},
      {target_of(command("Docker exec")), "CLI"},
      {target_of(command("kubectl")), "CLI"},
      {target_of(command("kubectl exec -i pod")), "K8S"},
      {target_of(command("orb -m vm")), "ORB"},
      {target_of(command("aws ssm start-session")), "AWS"},
      {target_of(command("plim ssh x")), "PLIM"},
      {target_of(command("sh", "Plim-box")), "PLIM"},
  };
  // The target's JSON is printed on failure to show which case broke.
  for (const auto& c : cases) EXPECT_EQ(kind_badge(c.target), c.badge) << to_json(c.target);
}

// Local gives a fixed text. Ssh gives "ssh" and the alias, with any hostname in parentheses.
TEST(TransportSummary, ByKind) {
  EXPECT_EQ(transport_summary(target_of(target_kind::Local{})), "This Mac (direct PTY)");
  EXPECT_EQ(transport_summary(target_of(target_kind::Ssh{"box", {}})), "ssh box");
  EXPECT_EQ(transport_summary(target_of(target_kind::Ssh{"box", "h.example"})),
            "ssh box (h.example)");
  EXPECT_EQ(transport_summary(target_of(command("exec here"))), "attach here");
}

// Empty, "-", "." and ".." are refused, yet "..." and a trailing dash pass. AWS profiles allow "."
// and up to 64 characters, but no leading dash or space.
TEST(SafeTokens, Table) {
  for (auto bad : {"", "-", ".", ".."}) EXPECT_FALSE(is_safe_target_token(bad)) << bad;
  for (auto good : {"...", "a-", "A.b_c-9"}) EXPECT_TRUE(is_safe_target_token(good)) << good;
  EXPECT_TRUE(is_safe_aws_profile("."));
  EXPECT_TRUE(is_safe_aws_profile(std::string(64, 'p')));
  EXPECT_FALSE(is_safe_aws_profile(std::string(65, 'p')));
  EXPECT_FALSE(is_safe_aws_profile("-p"));
  EXPECT_FALSE(is_safe_aws_profile("a b"));
}

// A session matches when its target_id equals the host. An empty list matches nothing.
TEST(SessionsOnTarget, ComparesTargetIds) {
  std::vector<SessionSummary> sessions;
  EXPECT_FALSE(sessions_on_target(sessions, local_host_id()));
  SessionSummary s;
  s.target_id = local_host_id();
  sessions.push_back(s);
  EXPECT_TRUE(sessions_on_target(sessions, local_host_id()));
  EXPECT_FALSE(sessions_on_target(sessions, *HostId::parse("hst_other")));
}

// Every field except id, kind, provider and alias keeps AccountSummary's default.
AccountSummary account(AccountKind kind, AccountProvider provider, std::string alias) {
  AccountSummary a;
  a.id = *AccountId::parse("acc_a");
  a.kind = kind;
  a.provider = provider;
  a.alias = std::move(alias);
  return a;
}

// Only exact built-in aliases are protected: local:this-mac, claude:default, agy:default and
// ":default" are not removable. "Local:This-Mac" differs in case and bare "default" lacks a colon,
// so both are removable.
TEST(AccountMethods, IsRemovable) {
  using K = AccountKind;
  using P = AccountProvider;
  EXPECT_FALSE(is_removable(account(K::compute, P::local, "local:this-mac")));
  EXPECT_FALSE(is_removable(account(K::model, P::claude, "claude:default")));
  EXPECT_FALSE(is_removable(account(K::model, P::antigravity, "agy:default")));
  EXPECT_FALSE(is_removable(account(K::model, P::claude, ":default")));
  EXPECT_TRUE(is_removable(account(K::compute, P::aws, "aws:prod")));
  EXPECT_TRUE(is_removable(account(K::model, P::claude, "default")));
  EXPECT_TRUE(is_removable(account(K::compute, P::local, "Local:This-Mac")));
}

TEST(AccountMethods, LoginCommands) {
  using K = AccountKind;
  using P = AccountProvider;
  // The profile after aws: must pass the limits shown in the SafeTokens table. An empty profile, a
  // leading dash or 65 characters gives nullopt, as does a missing aws: prefix.
  EXPECT_EQ(default_login_command(account(K::compute, P::aws, "aws:prod")),
            "aws sso login --profile prod");
  EXPECT_EQ(default_login_command(account(K::compute, P::aws, "aws:-x")), std::nullopt);
  EXPECT_EQ(default_login_command(account(K::compute, P::aws, "aws:")), std::nullopt);
  EXPECT_EQ(default_login_command(account(K::compute, P::aws, "prod")), std::nullopt);
  EXPECT_TRUE(default_login_command(account(K::compute, P::aws, "aws:" + std::string(64, 'p'))));
  EXPECT_FALSE(default_login_command(account(K::compute, P::aws, "aws:" + std::string(65, 'p'))));
  EXPECT_EQ(default_login_command(account(K::compute, P::plim, "plim:x")), "plim login");
  EXPECT_EQ(default_login_command(account(K::model, P::claude, "c")), "claude auth login");
  EXPECT_EQ(default_login_command(account(K::model, P::codex, "c")), "codex login");
  EXPECT_EQ(default_login_command(account(K::model, P::antigravity, "c")), "agy");
  EXPECT_EQ(default_login_command(account(K::compute, P::ssh, "c")), std::nullopt);

  // A custom login_cmd is trimmed, and a blank one falls back to the provider default. Local
  // compute has neither.
  auto custom = account(K::model, P::claude, "claude:x");
  custom.login_cmd = "   ";
  EXPECT_EQ(effective_login_command(custom), "claude auth login");
  custom.login_cmd = "  my login \t";
  EXPECT_EQ(effective_login_command(custom), "my login");
  EXPECT_EQ(effective_login_command(account(K::compute, P::local, "local:x")), std::nullopt);
}

// Only model accounts of claude, codex and antigravity get a binding, taken from the text after
// the first colon. An empty or "default" name after trimming, or a set detail or auth_env, gives
// none.
TEST(AccountMethods, PortableProfileBinding) {
  using K = AccountKind;
  using P = AccountProvider;
  auto binding = [](AccountSummary a) -> std::string {
    auto b = portable_profile_binding(a);
    return b ? std::string(b->variable) + " " + b->relative_dir : "none";
  };
  EXPECT_EQ(binding(account(K::model, P::claude, "claude:work")), "CLAUDE_CONFIG_DIR claude/work");
  EXPECT_EQ(binding(account(K::model, P::claude, "claude:default")), "none");
  EXPECT_EQ(binding(account(K::model, P::claude, "claude:")), "none");
  EXPECT_EQ(binding(account(K::model, P::claude, "claude:  default ")), "none");
  auto with_detail = account(K::model, P::claude, "claude:work");
  with_detail.detail = "/x";
  EXPECT_EQ(binding(with_detail), "none");
  auto with_env = account(K::model, P::claude, "claude:work");
  with_env.auth_env = "KEY";
  EXPECT_EQ(binding(with_env), "none");
  EXPECT_EQ(binding(account(K::compute, P::claude, "claude:work")), "none");
  // Spaces, slashes and colons in the name become underscores, so "My Team/1" gives My_Team_1.
  EXPECT_EQ(binding(account(K::model, P::codex, "codex:My Team/1")), "CODEX_HOME codex/My_Team_1");
  EXPECT_EQ(binding(account(K::model, P::codex, "codex:a:b")), "CODEX_HOME codex/a_b");
  EXPECT_EQ(binding(account(K::model, P::aws, "aws:work")), "none");
  EXPECT_EQ(binding(account(K::model, P::antigravity, "agy:beta")),
            "XDG_CONFIG_HOME antigravity/beta");
  // A 60-character name is cut to its first 48 characters.
  EXPECT_EQ(binding(account(K::model, P::claude, "claude:" + std::string(60, 'p'))),
            "CLAUDE_CONFIG_DIR claude/" + std::string(48, 'p'));
  EXPECT_EQ(binding(account(K::model, P::claude, "nocolon")), "none");
}

// Trimming happens before every check and covers tabs and the ideographic space U+3000 (bytes E3
// 80 80). Length is checked before characters, so 129 dashes report the length. The reserved list
// is matched after trimming and by exact case, so "path" and "Path" pass, and a WEXL_ prefix alone
// is not reserved.
TEST(ValidateEnvVarName, Table) {
  const std::string length =
      "! environment variable name must be 1..=128 ASCII identifier characters";
  auto check = [](std::string_view name) -> std::string {
    auto result = validate_env_var_name(name);
    if (result) return *result;
    EXPECT_EQ(result.error().code, ErrorCode::invalid_argument);
    return "! " + result.error().message;
  };
  auto chars = [](std::string_view n) {
    return "! invalid environment variable name '" + std::string(n) +
           "': expected [A-Za-z_][A-Za-z0-9_]*";
  };
  auto reserved = [](std::string_view n) {
    return "! environment variable '" + std::string(n) + "' is reserved and cannot be shared";
  };
  EXPECT_EQ(check("GITHUB_TOKEN"), "GITHUB_TOKEN");
  EXPECT_EQ(check(" \tGITHUB_TOKEN \xe3\x80\x80"), "GITHUB_TOKEN");
  EXPECT_EQ(check("   "), length);
  EXPECT_EQ(check(""), length);
  EXPECT_EQ(check(std::string(128, 'A')), std::string(128, 'A'));
  EXPECT_EQ(check(std::string(129, 'A')), length);
  EXPECT_EQ(check(std::string(129, '-')), length);
  EXPECT_EQ(check("_"), "_");
  for (auto bad : {"1A", "A-B", "A.B", "A B", "CAF\xc3\x89", "PATH-"})
    EXPECT_EQ(check(bad), chars(bad));
  EXPECT_EQ(check(" PATH "), reserved("PATH"));
  EXPECT_EQ(check("LD_PRELOAD"), reserved("LD_PRELOAD"));
  EXPECT_EQ(check("WEXL_SESSION_ID"), reserved("WEXL_SESSION_ID"));
  EXPECT_EQ(check("WEXL_PARENT_SESSION_ID"), reserved("WEXL_PARENT_SESSION_ID"));
  EXPECT_EQ(check("path"), "path");
  EXPECT_EQ(check("Path"), "Path");
  EXPECT_EQ(check("WEXL_SWARM_HINT"), "WEXL_SWARM_HINT");
}

// A matching folder id decides at once, whatever the host and path. A different id rules the
// folder out even where the location matches. Without an id, host and path must match exactly, and
// "/p/" differs from "/p". A folder with no target stands for the local host, and one with no path
// matches nothing.
TEST(ContainsLocation, Table) {
  FolderSummary with_target{*FolderId::parse("fld_a"), "a", *HostId::parse("hst_ssh_b"), "/p", 1};
  FolderSummary no_target{*FolderId::parse("fld_b"), "b", std::nullopt, "/p", 1};
  FolderSummary name_only{*FolderId::parse("fld_c"), "c", std::nullopt, std::nullopt, 1};
  auto own = std::optional<FolderId>(*FolderId::parse("fld_a"));
  auto other = std::optional<FolderId>(*FolderId::parse("fld_z"));
  auto ssh_b = *HostId::parse("hst_ssh_b");
  auto local = local_host_id();
  EXPECT_FALSE(contains_location(with_target, other, ssh_b, "/p"));
  EXPECT_TRUE(contains_location(with_target, own, local, "/elsewhere"));
  EXPECT_TRUE(contains_location(with_target, std::nullopt, ssh_b, "/p"));
  EXPECT_FALSE(contains_location(with_target, std::nullopt, ssh_b, "/p/"));
  EXPECT_FALSE(contains_location(with_target, std::nullopt, local, "/p"));
  EXPECT_TRUE(contains_location(no_target, std::nullopt, local, "/p"));
  EXPECT_FALSE(contains_location(no_target, std::nullopt, ssh_b, "/p"));
  EXPECT_FALSE(contains_location(name_only, std::nullopt, local, "/p"));
}

// Carriage returns before newlines are dropped, and ESC, the C1 controls U+0085 and U+009B, DEL
// and backspace are removed, while tab, newline and UTF-8 stay. Removing ESC turns an embedded
// end-of-paste marker into plain text.
TEST(InjectedMail, SanitizeAndEncode) {
  EXPECT_EQ(sanitize_injected_text("a\r\nb"), "a\nb");
  EXPECT_EQ(sanitize_injected_text("x\x1b[201~y"), "x[201~y");
  EXPECT_EQ(sanitize_injected_text("\tcaf\xc3\xa9\n"), "\tcaf\xc3\xa9\n");
  EXPECT_EQ(sanitize_injected_text("a\xc2\x85"
                                   "b\xc2\x9b"
                                   "c\x7f"
                                   "d\x08"
                                   "e"),
            "abcde");

  // Both encodings wrap the text in the bracketed-paste markers ESC[200~ and ESC[201~. An agent
  // also gets a "[from sender]: " prefix and a carriage return after the closing marker.
  SessionKind agent = session_kind::Agent{AgentCli::claude, *AccountId::parse("acc_a")};
  SessionKind shell = session_kind::Shell{};
  std::string to_agent = encode_injected_mail(agent, "Builder", "hello");
  EXPECT_EQ(to_agent, "\x1b[200~[from Builder]: hello\x1b[201~\r");
  // 6 marker bytes, 16 for "[from Builder]: ", 5 for hello, 6 closing and 1 carriage return make
  // 34. The shell form is 6 + 5 + 6 = 17.
  EXPECT_EQ(to_agent.size(), 34u);
  std::string to_shell = encode_injected_mail(shell, "Builder", "hello");
  EXPECT_EQ(to_shell, "\x1b[200~hello\x1b[201~");
  EXPECT_EQ(to_shell.size(), 17u);
  // The sender name is sanitized too. A lone carriage return, ESC and BEL in the body all vanish,
  // which leaves an empty paste.
  EXPECT_EQ(encode_injected_mail(agent, "L\x1b", "\r\x1b\x07"), "\x1b[200~[from L]: \x1b[201~\r");
  EXPECT_EQ(encode_injected_mail(shell, "L", "\r\x1b"), "\x1b[200~\x1b[201~");
}

TEST(AgentCli, ProgramsAndLabels) {
  EXPECT_EQ(agent_program(AgentCli::antigravity), "agy");
  EXPECT_EQ(agent_label(AgentCli::antigravity), "Antigravity");
  EXPECT_EQ(agent_program(AgentCli::claude), "claude");
  EXPECT_EQ(agent_label(AgentCli::codex), "Codex");
}

// The daemon stores these values as their JSON texts: every variant must read back equal.
TEST(StoredForms, EveryVariantRoundTrips) {
  // The last Command sets all five fields, covering the members that command() leaves nullopt.
  std::vector<TargetKind> kinds{target_kind::Local{}, target_kind::Ssh{"a", std::nullopt},
                                target_kind::Ssh{"a", "h"}, command("e"),
                                target_kind::Command{"b", "e", "a", "p", "t"}};
  for (const auto& k : kinds) EXPECT_EQ(json::from_json<TargetKind>(to_json(k)).value(), k);
  std::vector<HostAvailability> availabilities{
      host_availability::Unknown{}, host_availability::Available{},
      host_availability::Unreachable{"r"}, host_availability::SsoExpired{"p"}};
  for (const auto& a : availabilities) {
    EXPECT_EQ(json::from_json<HostAvailability>(to_json(a)).value(), a);
  }
  std::vector<SessionLifecycle> lifecycles{
      session_lifecycle::Starting{}, session_lifecycle::Running{},
      session_lifecycle::Disconnected{}, session_lifecycle::Exited{-1}};
  for (const auto& l : lifecycles)
    EXPECT_EQ(json::from_json<SessionLifecycle>(to_json(l)).value(), l);
  for (auto cli : {AgentCli::claude, AgentCli::codex, AgentCli::antigravity}) {
    SessionKind k = session_kind::Agent{cli, *AccountId::parse("acc_x")};
    EXPECT_EQ(json::from_json<SessionKind>(to_json(k)).value(), k);
  }
  // Casting 0..3 walks the AttentionState values. Each must be written as its quoted enum_name and
  // read back equal.
  for (int i = 0; i < 4; ++i) {
    auto a = static_cast<AttentionState>(i);
    EXPECT_EQ(to_json(a), "\"" + std::string(json::enum_name(a)) + "\"");
    EXPECT_EQ(json::from_json<AttentionState>(to_json(a)).value(), a);
  }
  // Casting 0..6 walks the AccountProvider values, and each must read back equal.
  for (int i = 0; i < 7; ++i) {
    auto p = static_cast<AccountProvider>(i);
    EXPECT_EQ(json::from_json<AccountProvider>(to_json(p)).value(), p);
  }
}

}  // namespace
}  // namespace wexl
