// The sidebar's AWS re-auth button against a stand-in `aws` on PATH: one login per profile at a
// time, the pending text, a cleared status on success and the error's text on failure.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/process_util.h"
#include "tests/ui/views/sidebar_fixture.h"

namespace wexl::ui::testing {
namespace {

using wexl::testing::ScopedEnv;
using wexl::testing::TempDir;
using wexl::testing::wait_until;

class AwsReauth : public SidebarTest {
 protected:
  // The script appends its arguments as one line to `calls`, then polls every 0.05 s for the file
  // `code` and exits with what it holds; a written `code` is never removed, so any later call
  // exits at once with that same status.
  AwsReauth() {
    // Records its arguments, then waits for the test to release it with an exit code.
    auto script = bin.write("aws",
                            "#!/bin/sh\n"
                            "echo \"$*\" >> '" +
                                (bin.path() / "calls").string() +
                                "'\n"
                                "while [ ! -e '" +
                                (bin.path() / "code").string() +
                                "' ]; do sleep 0.05; done\n"
                                "exit $(cat '" +
                                (bin.path() / "code").string() + "')\n");
    ::chmod(script.c_str(), 0755);
    // The profile carried by SsoExpired is the one the login is run for, as the expected "sso
    // login --profile dev" shows.
    act([](WorkspaceView& w, auto&) {
      w.projects.active_host = *HostId::parse("hst_aws");
      w.link.snapshot.targets = {{.id = w.projects.active_host,
                                  .display_name = "AWS dev",
                                  .target = target_kind::Command{.alias = "aws"},
                                  .availability = host_availability::SsoExpired{"dev"}}};
    });
  }

  std::vector<std::string> calls() {
    std::ifstream in(bin.path() / "calls");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Writing code.tmp and renaming it makes `code` appear whole in one step, so the polling script
  // cannot read a half-written file and pass an empty or cut-off status to exit.
  void release(int code) {
    bin.write("code.tmp", std::to_string(code) + "\n");
    std::filesystem::rename(bin.path() / "code.tmp", bin.path() / "code");
  }
  // Runs the foreground executor on each poll, because the login's end reaches the view as
  // foreground work; false if a profile is still listed as running after 30 s.
  bool login_ended() {
    return wait_until(
        [&] {
          fg->run_until_idle();
          return v().sso_logins_running.empty();
        },
        30000);
  }

  TempDir bin;
  // Declared after bin, so bin exists when PATH is built from it and PATH is restored before bin
  // is deleted; bin comes first, so the script shadows any installed aws.
  ScopedEnv path{"PATH", bin.path().string() + ":/usr/bin:/bin"};
};

// Each test starts the same way: the active host is an AWS command target whose SSO has expired
// for profile "dev", and the aws script on PATH holds every login open until the test writes an
// exit code.
TEST_F(AwsReauth, OneLoginAtATimeAndTheStatusClearsOnSuccess) {
  press("btn-reauth-sso");
  // A second press while "dev" is running starts nothing: the set holds "dev" once, and calls()
  // later has one line.
  press("btn-reauth-sso");
  EXPECT_EQ(v().sso_logins_running, std::set<std::string>{"dev"});
  EXPECT_EQ(v().status_message, "Opening AWS SSO login for 'dev'…");
  // Releasing only after the script has run makes sure the status is read by the login started
  // here.
  ASSERT_TRUE(wait_until([&] { return calls().size() == 1; }, 30000))
      << v().status_message.value_or("");

  release(0);
  ASSERT_TRUE(login_ended());
  EXPECT_EQ(calls(), std::vector<std::string>{"sso login --profile dev"});
  EXPECT_EQ(v().status_message, std::nullopt);
  // The button stays until the daemon reports the target again.
  EXPECT_TRUE(bounds("btn-reauth-sso"));
}

TEST_F(AwsReauth, AFailedLoginShowsItsErrorAndCanBeRetried) {
  // Released before the press, so the script exits with 3 as soon as it starts, and the retry
  // below does the same.
  release(3);
  press("btn-reauth-sso");
  ASSERT_TRUE(login_ended());
  EXPECT_EQ(v().status_message,
            "[SsoExpired] aws sso login --profile dev exited with status exit status: 3");

  // With sso_logins_running empty after the failure, a new press starts a second login.
  press("btn-reauth-sso");
  ASSERT_TRUE(login_ended());
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(AwsReauth, AProfileThatCouldPassAsAnOptionIsRefused) {
  act([](WorkspaceView& w, auto&) {
    w.link.snapshot.targets[0].availability = host_availability::SsoExpired{"--debug"};
  });
  // A profile beginning with "-" is refused before aws runs, so nothing is recorded and nothing is
  // left running.
  press("btn-reauth-sso");
  ASSERT_TRUE(login_ended());
  EXPECT_EQ(v().status_message, "[InvalidArgument] invalid AWS profile name '--debug'");
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace wexl::ui::testing
