#include "daemon/store/account_login.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "daemon/store_test_util.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

// Points standard output and standard error (or input) at files for the scope's life.
class Redirect {
 public:
  // Buffered stdio is flushed before the swap so earlier output stays with the old target. The
  // saved duplicate is what the destructor restores, and a newly created file gets mode 0600.
  Redirect(int fd, const std::filesystem::path& file, int flags) : fd_(fd) {
    std::fflush(nullptr);
    saved_ = ::dup(fd);
    int target = ::open(file.c_str(), flags, 0600);
    ::dup2(target, fd);
    ::close(target);
  }
  ~Redirect() {
    // Flushes what the body wrote into the file before the original descriptor is restored.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

// The script writes run.log before checking the mode, so a failing or killed run still leaves its
// log. `grep '^AWS_'` lists every AWS_ variable the child received.
constexpr char kStandIn[] = R"sh(#!/bin/sh
{ echo "args:$*"; env | grep '^AWS_' | sort; echo "cwd:$(pwd)";
  echo "claude_dir:${CLAUDE_CONFIG_DIR:-none}"; echo "claudecode:${CLAUDECODE:-none}"; } > "$WEXL_TEST_OUT/run.log"
echo to-stdout
case "$(cat "$WEXL_TEST_OUT/mode" 2>/dev/null)" in
  fail) exit 3 ;;
  kill) kill -9 $$ ;;
esac
exit 0
)sh";

class Logins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both commands use the same script, made executable so PATH lookup finds and runs it.
    auto aws = dir_.write("bin/aws", kStandIn);
    ::chmod(aws.c_str(), 0755);
    auto claude = dir_.write("bin/claude", kStandIn);
    ::chmod(claude.c_str(), 0755);
  }
  // Runs `body` with standard output and error in files; returns (stdout, stderr).
  template <class F>
  std::pair<std::string, std::string> captured(F body) {
    {
      Redirect out(STDOUT_FILENO, dir_.path() / "out.txt", O_WRONLY | O_CREAT | O_TRUNC);
      Redirect err(STDERR_FILENO, dir_.path() / "err.txt", O_WRONLY | O_CREAT | O_TRUNC);
      body();
    }
    return {read_file(dir_.path() / "out.txt"), read_file(dir_.path() / "err.txt")};
  }
  std::string run_log() { return read_file(dir_.path() / "run.log"); }
  void mode(const std::string& m) { dir_.write("mode", m); }

  TempDir dir_;
  // Members are built in declaration order, so `dir_` exists before these paths are taken from it.
  ScopedEnv home_{"HOME", (dir_.path() / "home").string()};
  ScopedEnv path_{"PATH", (dir_.path() / "bin").string() + ":/usr/bin:/bin"};
  ScopedEnv out_{"WEXL_TEST_OUT", dir_.path().string()};
  ScopedEnv aws_profile_{"AWS_PROFILE", "leak"};
  ScopedEnv aws_region_{"AWS_REGION", "eu-west-1"};
};

TEST_F(Logins, SsoLoginRunsTheStandInWithoutAwsVariables) {
  std::expected<void, StructuredError> result;
  auto [out, err] = captured([&] { result = accounts::run_aws_sso_login("dev", false); });
  ASSERT_TRUE(result) << result.error().message;
  // Any AWS_ variable passed to the child would appear between the args line and "cwd:", so this
  // comparison also shows that AWS_PROFILE and AWS_REGION were removed.
  EXPECT_EQ(run_log().substr(0, run_log().find("\ncwd:")), "args:sso login --profile dev");
  // Its output went to standard error, keeping standard output clean.
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("to-stdout"), std::string::npos);
}

TEST_F(Logins, SsoLoginFailuresAndRefusals) {
  mode("fail");
  auto failed = accounts::run_aws_sso_login("dev", false);
  ASSERT_FALSE(failed);
  // The script's `exit 3` is reported as "exit status: 3" with the sso_expired code.
  EXPECT_EQ(failed.error(),
            make_error(ErrorCode::sso_expired,
                       "aws sso login --profile dev exited with status exit status: 3", false));
  mode("kill");
  auto killed = accounts::run_aws_sso_login("dev", false);
  ASSERT_FALSE(killed);
  // `kill -9 $$` ends the script by signal, which is reported by number and name.
  EXPECT_EQ(killed.error().message,
            "aws sso login --profile dev exited with status signal: 9 (SIGKILL)");

  // With the log removed, the final check shows that no refused call started the script.
  std::filesystem::remove(dir_.path() / "run.log");
  for (std::string bad :
       std::vector<std::string>{"my work", "-dev", "", std::string(65, 'p'), "dev;rm"}) {
    auto refused = accounts::run_aws_sso_login(bad, false);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), make_error(ErrorCode::invalid_argument,
                                          "invalid AWS profile name '" + bad + "'", false));
  }
  {
    // With /dev/null as input there is no terminal, so the call with its last argument true
    // refuses and gives a hint instead of running.
    Redirect in(STDIN_FILENO, "/dev/null", O_RDONLY);
    auto no_tty = accounts::run_aws_sso_login("dev", true);
    ASSERT_FALSE(no_tty);
    EXPECT_EQ(no_tty.error(),
              make_error(ErrorCode::sso_expired,
                         "interactive terminal required for AWS SSO login ('dev')", false,
                         std::string("Run in a terminal: aws sso login --profile dev")));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "run.log"));  // nothing was started
}

TEST_F(Logins, InteractiveLoginOfAnAwsAccountUsesTheDefaultCommand) {
  AccountSummary account;
  account.id = *AccountId::parse("acc_aws_dev");
  account.kind = AccountKind::compute;
  account.provider = AccountProvider::aws;
  account.alias = "aws:dev";
  auto cwd = dir_.path() / "work";
  std::filesystem::create_directories(cwd);
  std::expected<void, StructuredError> result;
  auto [out, err] = captured([&] {
    // The AWS account has no login_cmd, so the default `aws sso login --profile dev` is run, with
    // its profile taken from the alias `aws:dev`. Neither Claude variable is set for it.
    result = accounts::run_interactive_login_command(account, dir_.path() / "profiles", cwd, false);
  });
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(run_log(), "args:sso login --profile dev\ncwd:" + cwd.string() +
                           "\nclaude_dir:none\nclaudecode:none\n");
  EXPECT_EQ(out, "");
  // A working directory that does not exist is ignored.
  ASSERT_TRUE(accounts::run_interactive_login_command(account, dir_.path() / "profiles",
                                                      dir_.path() / "missing", false));
  EXPECT_EQ(run_log().find("cwd:" + (dir_.path() / "missing").string()), std::string::npos);
}

TEST_F(Logins, InteractiveLoginOfAModelAccountScrubsAndBindsItsProfile) {
  ScopedEnv claudecode("CLAUDECODE", "1");
  AccountSummary account;
  account.id = *AccountId::parse("acc_claude_work");
  account.kind = AccountKind::model;
  account.provider = AccountProvider::claude;
  account.alias = "claude:work";
  // The command is trimmed and split, so `claude` runs with the args `auth login`. CLAUDECODE=1 in
  // the test's environment reaches the child as unset. CLAUDE_CONFIG_DIR points to
  // profiles/claude/work, which is created with mode 0700.
  account.login_cmd = "  claude auth login  ";
  auto profiles = dir_.path() / "profiles";
  ASSERT_TRUE(accounts::run_interactive_login_command(account, profiles, std::nullopt, false));
  std::string log = run_log();
  EXPECT_TRUE(log.starts_with("args:auth login\n")) << log;
  EXPECT_NE(log.find("claude_dir:" + (profiles / "claude/work").string()), std::string::npos)
      << log;
  EXPECT_NE(log.find("claudecode:none"), std::string::npos) << log;
  EXPECT_EQ(testing::file_mode(profiles / "claude/work"), 0700u);

  // A failing command reports the account's alias and status.
  mode("fail");
  auto failed = accounts::run_interactive_login_command(account, profiles, std::nullopt, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message,
            "login command for 'claude:work' exited with status exit status: 3");
  EXPECT_EQ(failed.error().code, ErrorCode::sso_expired);
}

TEST_F(Logins, InteractiveLoginRefusals) {
  AccountSummary ssh;
  ssh.id = *AccountId::parse("acc_ssh_box");
  ssh.provider = AccountProvider::ssh;
  ssh.alias = "ssh:box";
  // The ssh account has no login_cmd, so the call refuses with a hint that names its alias.
  auto none = accounts::run_interactive_login_command(ssh, dir_.path(), std::nullopt, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(
      none.error(),
      make_error(
          ErrorCode::invalid_argument,
          "account 'ssh:box' has no interactive login command configured", false,
          std::string("Configure one via: wexl account config ssh:box --login-cmd \"<command>\"")));
  // A command is set so that the next refusal can only come from the missing terminal.
  ssh.login_cmd = "true";
  Redirect in(STDIN_FILENO, "/dev/null", O_RDONLY);
  auto no_tty = accounts::run_interactive_login_command(ssh, dir_.path(), std::nullopt, true);
  ASSERT_FALSE(no_tty);
  EXPECT_EQ(no_tty.error(),
            make_error(ErrorCode::sso_expired,
                       "interactive terminal required to log in to 'ssh:box'", false,
                       std::string("Run in a terminal: wexl account login ssh:box (or pass "
                                   "--session to open a login tab)")));
}

TEST(ExitStatusText, ExitsAndSignals) {
  EXPECT_EQ(accounts::exit_status_text(0), "exit status: 0");
  // The argument is a raw wait status: `2 << 8` holds exit code 2 in its second byte, a bare 9
  // means killed by signal 9, and the 0x80 bit adds the core-dump note.
  EXPECT_EQ(accounts::exit_status_text(2 << 8), "exit status: 2");
  EXPECT_EQ(accounts::exit_status_text(SIGKILL), "signal: 9 (SIGKILL)");
  EXPECT_EQ(accounts::exit_status_text(SIGSEGV | 0x80), "signal: 11 (SIGSEGV) (core dumped)");
}

}  // namespace
}  // namespace wexl
