// What a local session's child is given: shared variables by scope, the model account's API-key
// variable, the profile directory, the identity variables, and the command line.

#include "daemon/handlers/child_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.h"
#include "tests/daemon/store_test_util.h"

namespace wexl {
namespace {

// Scans every pair and keeps overwriting, so a repeated name yields its last value; no pair with
// the name gives nothing.
std::optional<std::string> value_of(const EnvPairs& env, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& [n, v] : env) {
    if (n == name) found = v;
  }
  return found;
}

// Each test gets its own secrets file in a fresh temp dir. It starts and ends with
// WEXL_TEST_API_KEY unset in this process, since one test reads that variable from the daemon's
// own environment.
class ChildCommand : public ::testing::Test {
 protected:
  ChildCommand() {
    auto loaded = EnvSecretStore::load(dir_.path() / "secrets.json");
    store_.emplace(*std::move(loaded));
    ::unsetenv("WEXL_TEST_API_KEY");
  }
  ~ChildCommand() override { ::unsetenv("WEXL_TEST_API_KEY"); }

  void secret(std::string name, std::string value) {
    ASSERT_TRUE(store_->set(std::move(name), std::move(value)));
  }

  // Every variable made here comes from the keyring file and is enabled unless the caller says
  // otherwise.
  static SharedEnvVar var(std::string name, EnvScope scope, bool enabled = true) {
    return SharedEnvVar{std::move(name), EnvSource::keyring_file, scope, enabled, true};
  }

  // A model account with a fixed id and no API-key variable; tests fill in auth_env or detail
  // where they need them.
  static AccountSummary model(AccountProvider provider, std::string alias) {
    AccountSummary a;
    a.id = *AccountId::parse("acc_model");
    a.kind = AccountKind::model;
    a.provider = provider;
    a.alias = std::move(alias);
    return a;
  }

  testing::TempDir dir_;
  std::optional<EnvSecretStore> store_;
};

// A shell gets only all_sessions and shells_only variables; an agent gets all_sessions and
// agents_only. MISSING_V has no stored value and OFF_V is disabled, so neither appears. The others
// keep the shared list's order.
TEST_F(ChildCommand, SharedVariablesFollowTheirScope) {
  secret("ALL_V", "a");
  secret("AGENT_V", "g");
  secret("SHELL_V", "s");
  secret("OFF_V", "o");
  std::vector<SharedEnvVar> shared{
      var("AGENT_V", EnvScope::agents_only), var("ALL_V", EnvScope::all_sessions),
      var("MISSING_V", EnvScope::all_sessions), var("OFF_V", EnvScope::all_sessions, false),
      var("SHELL_V", EnvScope::shells_only)};
  auto shell = resolve_session_environment(shared, LaunchKind::shell, nullptr, *store_);
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->env, (EnvPairs{{"ALL_V", "a"}, {"SHELL_V", "s"}}));
  auto account = model(AccountProvider::claude, "claude:default");
  auto agent = resolve_session_environment(shared, LaunchKind::agent, &account, *store_);
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->env, (EnvPairs{{"AGENT_V", "g"}, {"ALL_V", "a"}}));
  EXPECT_FALSE(agent->profile);
}

// After the rotate the shared list is {WEXL_TEST_API_KEY, OTHER}. The result still puts the key
// variable after OTHER and lists it once, so its place comes from the account's auth_env, not from
// the shared list.
TEST_F(ChildCommand, TheApiKeyVariableComesLastOnceAndIsRequired) {
  auto account = model(AccountProvider::claude, "claude:key");
  account.auth_env = "WEXL_TEST_API_KEY";
  secret("WEXL_TEST_API_KEY", "shared");
  secret("OTHER", "o");
  std::vector<SharedEnvVar> shared{var("OTHER", EnvScope::all_sessions),
                                   var("WEXL_TEST_API_KEY", EnvScope::all_sessions)};
  std::rotate(shared.begin(), shared.begin() + 1, shared.end());
  auto env = resolve_session_environment(shared, LaunchKind::agent, &account, *store_);
  ASSERT_TRUE(env);
  EXPECT_EQ(env->env, (EnvPairs{{"OTHER", "o"}, {"WEXL_TEST_API_KEY", "shared"}}));
  EXPECT_FALSE(env->profile);  // an account with an API key has no portable profile

  // Not shared, not stored: the daemon's own environment serves, unless it is empty.
  ASSERT_TRUE(store_->remove("WEXL_TEST_API_KEY"));
  ::setenv("WEXL_TEST_API_KEY", "own", 1);
  // With no shared list and nothing stored, the value comes from the process environment.
  env = resolve_session_environment({}, LaunchKind::agent, &account, *store_);
  ASSERT_TRUE(env);
  EXPECT_EQ(value_of(env->env, "WEXL_TEST_API_KEY"), "own");
  ::setenv("WEXL_TEST_API_KEY", "", 1);
  // An empty value counts as unset. The failure is sso_expired, not retryable, and its hint names
  // the variable to set.
  env = resolve_session_environment({}, LaunchKind::agent, &account, *store_);
  ASSERT_FALSE(env);
  EXPECT_EQ(env.error().code, ErrorCode::sso_expired);
  EXPECT_FALSE(env.error().retryable);
  EXPECT_EQ(env.error().message,
            "account 'claude:key' requires environment variable 'WEXL_TEST_API_KEY', which is "
            "not set");
  EXPECT_EQ(env.error().hint,
            "Set it in Settings -> Environment or run: printf '%s' \"$VAL\" | wexl env set "
            "WEXL_TEST_API_KEY");
}

// A local Claude agent puts the prompt after "--" and gets a 120 by 36 terminal. Identity
// variables carry the session, state dir, cwd and parent. CLAUDE_CONFIG_DIR is removed from what
// the child inherits, then set to state_dir/profiles/claude/work, from the alias "claude:work",
// created with mode 0700.
TEST_F(ChildCommand, LocalAgentCommandLineAndIdentity) {
  auto account = model(AccountProvider::claude, "claude:work");
  ChildInputs in;
  in.target = target_kind::Local{};
  in.session_id = SessionId::generate();
  in.state_dir = dir_.path();
  in.cwd = "/tmp";
  in.parent = SessionId::generate();
  in.environment = *resolve_session_environment({}, LaunchKind::agent, &account, *store_);
  in.model_account = &account;
  in.agent = AgentCli::claude;
  in.prompt = "-p";
  auto spec = build_session_environment(in);
  ASSERT_TRUE(spec) << spec.error().message;
  EXPECT_TRUE(spec->program.ends_with("claude"));
  EXPECT_EQ(spec->args, (std::vector<std::string>{"--", "-p"}));
  EXPECT_EQ(spec->cwd, "/tmp");
  EXPECT_EQ(spec->cols, 120);
  EXPECT_EQ(spec->rows, 36);
  EXPECT_EQ(value_of(spec->env, "WEXL_SESSION_ID"), in.session_id.str());
  EXPECT_EQ(value_of(spec->env, "WEXL_HOME"), dir_.path().string());
  EXPECT_EQ(value_of(spec->env, "WEXL_PROJECT_CWD"), "/tmp");
  EXPECT_EQ(value_of(spec->env, "WEXL_PARENT_SESSION_ID"), in.parent->str());
  // Only the swarm hint's length of 106 bytes is checked here, not its text.
  EXPECT_EQ(value_of(spec->env, "WEXL_SWARM_HINT")->size(), 106u);
  EXPECT_TRUE(value_of(spec->env, "PATH"));
  EXPECT_TRUE(std::ranges::find(spec->env_remove, "CLAUDE_CONFIG_DIR") != spec->env_remove.end());
  auto profile = dir_.path() / "profiles" / "claude" / "work";
  EXPECT_EQ(value_of(spec->env, "CLAUDE_CONFIG_DIR"), profile.string());
  EXPECT_EQ(testing::file_mode(profile) & 0777, 0700u);

  // An empty prompt leaves no arguments at all, not even "--".
  in.prompt = "";
  EXPECT_TRUE(build_session_environment(in)->args.empty());
}

TEST_F(ChildCommand, ShellsAndLocalProfileDirectories) {
  ChildInputs in;
  in.target = target_kind::Local{};
  in.session_id = SessionId::generate();
  in.state_dir = dir_.path();
  in.cwd = "/tmp";
  const char* saved = std::getenv("SHELL");
  std::string saved_shell = saved ? saved : "";
  ::unsetenv("SHELL");
  auto shell = build_session_environment(in);
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->program, "/bin/zsh");
  EXPECT_EQ(shell->args, std::vector<std::string>{"-l"});
  EXPECT_TRUE(shell->env_remove.empty());
  EXPECT_FALSE(value_of(shell->env, "WEXL_PARENT_SESSION_ID"));
  ::setenv("SHELL", "/bin/sh", 1);
  EXPECT_EQ(build_session_environment(in)->program, "/bin/sh");
  // Puts back the SHELL that was present at the start, if there was one.
  if (saved) ::setenv("SHELL", saved_shell.c_str(), 1);

  // A codex account whose detail is an existing directory uses it as CODEX_HOME.
  auto account = model(AccountProvider::codex, "codex:mine");
  // The detail is the temp dir, which exists, so it becomes CODEX_HOME unchanged.
  account.detail = dir_.path().string();
  in.model_account = &account;
  in.agent = AgentCli::codex;
  in.environment = *resolve_session_environment({}, LaunchKind::agent, &account, *store_);
  auto codex = build_session_environment(in);
  ASSERT_TRUE(codex);
  EXPECT_EQ(value_of(codex->env, "CODEX_HOME"), dir_.path().string());
}

}  // namespace
}  // namespace wexl
