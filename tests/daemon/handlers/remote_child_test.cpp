// The local end of a remote session: `ssh` attaching to the remote tmux session, or the
// connector's attach command running a staged script; and what the far side is told.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "daemon/handlers/child_command.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

// Fixture: creates an SshTransport under the temp directory's "ssh" path, and `inputs` wraps any
// target in ChildInputs with a fixed session id, the working directory "~/src" and a 90x20
// terminal.
class RemoteChild : public ::testing::Test {
 protected:
  RemoteChild() {
    auto transport = SshTransport::create(dir_.path() / "ssh");
    // EXPECT rather than ASSERT, since googletest's fatal assertions cannot be used in a
    // constructor; on failure `ssh_` simply stays empty.
    EXPECT_TRUE(transport.has_value());
    if (transport) ssh_.emplace(*std::move(transport));
  }

  ChildInputs inputs(TargetKind target) {
    ChildInputs in{std::move(target), *SessionId::parse("ses_01REMOTECHILD"), dir_.path(), "~/src"};
    // `in.ssh` borrows the fixture's transport, so the returned inputs must not outlive the
    // fixture.
    in.ssh = &*ssh_;
    in.cols = 90;
    in.rows = 20;
    return in;
  }

  testing::TempDir dir_;
  std::optional<SshTransport> ssh_;
};

TEST_F(RemoteChild, SshSessionsAttachWithSshFromTheHomeDirectory) {
  auto spec = build_session_environment(inputs(target_kind::Ssh{"devbox", std::nullopt}));
  ASSERT_TRUE(spec.has_value()) << spec.error().message;
  EXPECT_EQ(spec->program, ssh_->ssh_binary());
  ASSERT_GE(spec->args.size(), 4u);
  // Takes the three arguments just before the last, which is the remote tmux command: for args
  // ending in [..., "-tt", "--", "devbox", cmd], end()-4 up to end()-1 gives exactly "-tt", "--"
  // and "devbox".
  auto tail = std::vector<std::string>(spec->args.end() - 4, spec->args.end() - 1);
  EXPECT_EQ(tail, (std::vector<std::string>{"-tt", "--", "devbox"}));
  EXPECT_NE(spec->args.back().find("attach-session -t =ses_01REMOTECHILD"), std::string::npos);
  const char* home = std::getenv("HOME");
  // The requested "~/src" is not used as the local cwd: the child starts in HOME, or in "/tmp"
  // when HOME is unset or empty.
  EXPECT_EQ(spec->cwd, home && *home ? std::filesystem::path(home) : "/tmp");
  ASSERT_EQ(spec->env.size(), 1u);  // only the search path: identity goes to the far side
  EXPECT_EQ(spec->env[0].first, "PATH");
  EXPECT_TRUE(spec->env_remove.empty());
  EXPECT_EQ(spec->cols, 90);
  EXPECT_EQ(spec->rows, 20);

  // A host that would be read as an ssh option is refused before any command is built.
  auto bad = build_session_environment(inputs(target_kind::Ssh{"-oProxyCommand=x", std::nullopt}));
  ASSERT_FALSE(bad.has_value());
}

TEST_F(RemoteChild, ConnectorSessionsRunTheStagedScriptThroughTheAttachCommand) {
  // The attach template holds a "{cmd}" placeholder. The cases show that the staged invocation is
  // substituted single-quoted where the placeholder exists and is appended after a space where it
  // does not. They also show that a missing path, a path with shell metacharacters, a path outside
  // /tmp/wexl-*, or a blank attach command is refused.
  target_kind::Command box{"box", "sh", "docker exec -it box sh -c {cmd}", {}, {}};
  struct Case {
    std::optional<std::string> staged;
    std::string attach;
    std::string expect;  // the attach text, or the error message
    bool ok;
  };
  const Case cases[] = {
      {"/tmp/wexl-att.AbC123", box.attach_cmd,
       "docker exec -it box sh -c '/bin/sh /tmp/wexl-att.AbC123'", true},
      {"/tmp/wexl-direct.x_y", "ssh -t box", "ssh -t box /bin/sh /tmp/wexl-direct.x_y", true},
      {std::nullopt, box.attach_cmd, "missing staged script path for command target attach", false},
      {"/tmp/wexl-att.a;rm -rf ~", box.attach_cmd, "unsafe staged script path", false},
      {"/etc/passwd", box.attach_cmd, "unsafe staged script path", false},
      {"/tmp/wexl-att.a", "   ", "attach_cmd cannot be empty", false},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy of `box`, so one case's attach_cmd never carries over
    // into the next.
    auto target = box;
    target.attach_cmd = c.attach;
    auto in = inputs(target);
    in.staged_path = c.staged;
    auto spec = build_session_environment(in);
    if (c.ok) {
      ASSERT_TRUE(spec.has_value()) << spec.error().message;
      EXPECT_EQ(spec->program, "/bin/sh");
      EXPECT_EQ(spec->args, (std::vector<std::string>{"-c", c.expect}));
    } else {
      ASSERT_FALSE(spec.has_value()) << c.expect;
      // The error is matched as a substring, so the real message may carry extra context around
      // the expected text.
      EXPECT_NE(spec.error().message.find(c.expect), std::string::npos) << spec.error().message;
    }
  }
}

// An agent launch: the spec copies the session environment, splits the profile binding into
// `profile_env` and `profile_dir`, and passes the scrub flag and the prompt through unchanged.
TEST(RemoteLaunchSpec, CarriesTheSessionEnvironmentAndTheProfileBinding) {
  SessionEnvironment environment{{{"A", "1"}, {"B", "two"}},
                                 ProfileBinding{"CLAUDE_CONFIG_DIR", "claude/work"}};
  auto spec = remote_launch_spec(*SessionId::parse("ses_01SPEC"), "~", AgentCli::claude,
                                 std::string("-p"), std::nullopt, true, environment);
  EXPECT_EQ(spec.session_id.str(), "ses_01SPEC");
  EXPECT_EQ(spec.env, environment.env);
  EXPECT_EQ(spec.profile_env, std::optional<std::string>("CLAUDE_CONFIG_DIR"));
  EXPECT_EQ(spec.profile_dir, "claude/work");
  EXPECT_TRUE(spec.scrub_agent_env);
  EXPECT_EQ(spec.prompt, std::optional<std::string>("-p"));

  // A plain command launch with no agent and an empty environment leaves `agent` and `profile_env`
  // unset.
  auto login = remote_launch_spec(*SessionId::parse("ses_01SPEC"), "~", std::nullopt, std::nullopt,
                                  std::string("aws sso login"), false, {});
  EXPECT_FALSE(login.agent.has_value());
  EXPECT_EQ(login.command, std::optional<std::string>("aws sso login"));
  EXPECT_FALSE(login.profile_env.has_value());
}

}  // namespace
}  // namespace wexl
