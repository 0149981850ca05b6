// SshTransport against a scripted stand-in for `ssh` first on PATH: the exact argument lists,
// the script on standard input, and the stale control socket repair (evict once, rerun once).

#include "ssh/transport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ssh/tmux.h"
#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

namespace stdfs = std::filesystem;

// Logs every call to calls.log; "-O <op>" exits with the code in check_rc (255 when absent);
// a script run saves its input, prints without end when flood exists, and fails with a
// control-socket error while fail_runs > 0.
constexpr const char* kFakeSsh = R"SH(#!/bin/sh
dir=$(dirname "$0")/..
printf '%s\n' "$*" >> "$dir/calls.log"
if [ "$1" = "-O" ]; then
  rc=255; [ -f "$dir/check_rc" ] && rc=$(cat "$dir/check_rc")
  exit "$rc"
fi
cat > "$dir/stdin.txt"
[ -f "$dir/flood" ] && exec yes
n=0; [ -f "$dir/fail_runs" ] && n=$(cat "$dir/fail_runs")
if [ "$n" -gt 0 ]; then
  echo $((n - 1)) > "$dir/fail_runs"
  echo "Control socket connect(/x): Connection refused (run $n)" >&2
  exit 255
fi
if [ -f "$dir/reply" ]; then cat "$dir/reply"; else echo ran; fi
)SH";

// Declaration order matters here: path is initialized after dir because it reads dir.path(). The
// fake's bin directory is put first on PATH. The transport is created in SetUp, hence the
// optional.
class FakeSsh : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::ScopedEnv path{
      "PATH", (dir.path() / "bin").string() + ":" + testing::env_or("PATH", "/usr/bin:/bin")};
  std::optional<SshTransport> transport;

  void SetUp() override {
    dir.write("bin/ssh", kFakeSsh);
    ::chmod((dir.path() / "bin/ssh").c_str(), 0755);
    transport = SshTransport::create(dir.path() / "ctl").value();
    // This guards that PATH lookup found the fake, so no test reaches a real ssh.
    ASSERT_EQ(transport->ssh_binary(), (dir.path() / "bin/ssh").string());
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir.path() / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void set(const std::string& name, const std::string& value) { dir.write(name, value); }
  stdfs::path socket() { return transport->control_socket_path("host").value(); }
  // This is the line the fake logs for a script run: "$*" joined by spaces. Batch-mode base
  // arguments are followed by "--", the alias, and "sh -s".
  std::string run_line() {
    std::string line;
    auto args = transport->base_ssh_args("host", true).value();
    for (const auto& a : args) line += a + " ";
    return line + "-- host sh -s\n";
  }
  // The -O control call uses its own short option list, with ConnectTimeout=3 and no base
  // arguments.
  std::string check_line(const std::string& op) {
    return "-O " + op + " -o BatchMode=yes -o ConnectTimeout=3 -o ControlPath=\"" +
           socket().string() + "\" -- host\n";
  }
};

TEST_F(FakeSsh, ScriptGoesToStdinAndControlDirIsPrivate) {
  auto out = transport->run_remote("host", std::nullopt, "echo hi");
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(out->out, "ran\n");
  EXPECT_EQ(read("stdin.txt"), "{ echo hi\n} </dev/null\n");
  EXPECT_EQ(read("calls.log"), run_line());
  EXPECT_EQ(stdfs::status(dir.path() / "ctl").permissions() & stdfs::perms::all,
            stdfs::perms::owner_all);
}

// With one failing run and a socket file present, the order is: run, -O check, eviction, one
// rerun. The fake's check exits 255 because check_rc is absent, so the master counts as dead.
TEST_F(FakeSsh, DeadMasterSocketIsEvictedAndTheScriptRerunOnce) {
  set("fail_runs", "1");
  dir.write("ctl/" + socket().filename().string(), "");
  auto out = transport->run_remote("host", std::nullopt, "true");
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(read("calls.log"), run_line() + check_line("check") + run_line());
  EXPECT_FALSE(stdfs::exists(socket()));
}

// Without a socket file there is no check and no rerun. The control-socket failure comes back as
// Disconnected.
TEST_F(FakeSsh, NoSocketFileMeansNoSecondRun) {
  set("fail_runs", "1");
  auto out = transport->run_remote("host", std::nullopt, "true");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(read("calls.log"), run_line());
  EXPECT_TRUE(out.error().as<SshError::Disconnected>()) << out.error().debug();
}

// check_rc 0 makes the master answer, so the file is kept and the first failure is returned.
TEST_F(FakeSsh, LiveMasterIsNeverRemoved) {
  set("fail_runs", "1");
  set("check_rc", "0");
  dir.write("ctl/" + socket().filename().string(), "");
  auto out = transport->run_remote("host", std::nullopt, "true");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(read("calls.log"), run_line() + check_line("check"));
  EXPECT_TRUE(stdfs::exists(socket()));
}

// fail_runs counts down, so the first run prints "run 5" and the second "run 4".
TEST_F(FakeSsh, NeverAThirdRun) {
  set("fail_runs", "5");
  dir.write("ctl/" + socket().filename().string(), "");
  auto out = transport->run_remote("host", std::nullopt, "true");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(read("calls.log"), run_line() + check_line("check") + run_line());
  // The failure is read from the second run.
  EXPECT_NE(out.error().message().find("(run 4)"), std::string::npos) << out.error().message();
}

// The fake's -O exit returns 255 here, yet the socket file is still removed.
TEST_F(FakeSsh, CloseControlMasterAsksAndRemovesTheFile) {
  dir.write("ctl/" + socket().filename().string(), "");
  transport->close_control_master("host");
  EXPECT_EQ(read("calls.log"), check_line("exit"));
  EXPECT_FALSE(stdfs::exists(socket()));
}

// Surrounding whitespace is trimmed, then only exactly YES counts. A lowercase "yes" or "YESNO"
// does not.
TEST_F(FakeSsh, HasSessionReadsOnlyAnExactYes) {
  struct Case {
    std::string reply;
    bool has;
  } cases[] = {{"NO", false}, {"yes", false}, {"YES\n", true}, {" YES ", true}, {"YESNO", false}};
  for (const auto& c : cases) {
    set("reply", c.reply);
    auto has = ssh::tmux::has_remote_session(*transport, "host", std::nullopt, "ses_X");
    ASSERT_TRUE(has.has_value());
    EXPECT_EQ(*has, c.has) << c.reply;
  }
}

// The fake execs yes without end. The 16 MiB output limit stops it, and that failure does not
// trigger the socket repair.
TEST_F(FakeSsh, EndlessOutputFailsNamingTheLimitWithoutARerun) {
  set("flood", "");
  auto out = transport->run_remote("host", std::nullopt, "true");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().debug(),
            R"(CommandFailed { host: "host", code: None, detail: "the command printed more )"
            R"(than 16 MiB on standard output and was stopped" })");
  EXPECT_EQ(read("calls.log"), run_line());
}

// An empty alias, one that starts with '-' (which ssh would read as an option) and one with a
// space are rejected before any process starts. Eviction reports false and close does nothing, so
// calls.log is never created.
TEST_F(FakeSsh, InvalidAliasFailsBeforeAnyProcess) {
  for (std::string alias : {"", "-oProxyCommand=touch /tmp/x", "a b"}) {
    auto out = transport->run_remote(alias, std::nullopt, "true");
    ASSERT_FALSE(out.has_value());
    EXPECT_TRUE(out.error().as<SshError::InvalidAlias>());
    EXPECT_FALSE(transport->evict_control_socket(alias));
    transport->close_control_master(alias);
  }
  EXPECT_FALSE(stdfs::exists(dir.path() / "calls.log"));
}

}  // namespace
}  // namespace wexl
