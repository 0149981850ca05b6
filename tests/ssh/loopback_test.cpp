// The transport end to end against a real OpenSSH server on loopback: the shared control
// connection (made, reused, closed, repaired when stale), remote tmux sessions (ensure, has,
// attach through a pseudo-terminal, kill), remote listings and the scripts' exit statuses.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <regex>

#include "ssh/fs.h"
#include "ssh/tmux.h"
#include "ssh/transport.h"
#include "support/process_util.h"
#include "support/pty_child.h"
#include "support/skip.h"
#include "support/sshd_fixture.h"

namespace wexl::ssh {
namespace {

namespace stdfs = std::filesystem;
using testing::SshdFixture;

constexpr const char* kAlias = SshdFixture::kAlias;

class Loopback : public ::testing::Test {
 protected:
  std::unique_ptr<SshdFixture> sshd;
  std::unique_ptr<testing::ScopedEnv> path_env;
  std::optional<SshTransport> transport;

  void SetUp() override {
    sshd = std::make_unique<SshdFixture>();
    WEXL_REQUIRE_SSHD(*sshd);
    path_env = std::make_unique<testing::ScopedEnv>(
        "PATH", sshd->bin_dir().string() + ":" + testing::env_or("PATH", "/usr/bin:/bin"));
    transport = SshTransport::create(sshd->control_dir()).value();
    ASSERT_EQ(transport->ssh_binary(), (sshd->bin_dir() / "ssh").string());
  }

  void TearDown() override {
    if (transport) {
      transport->close_control_master(kAlias);
      transport->close_control_master(SshdFixture::kNoTmuxAlias);
    }
    sshd.reset();  // ends the remote tmux server, sshd and everything left behind
  }

  std::string run(const std::string& script, const char* alias = kAlias) {
    auto out = transport->run_remote(alias, std::nullopt, script);
    EXPECT_TRUE(out.has_value()) << out.error().message() << "\n" << sshd->sshd_log();
    return out ? out->out : std::string();
  }

  // The control master's pid as `ssh -O check` reports it.
  std::optional<pid_t> master_pid() {
    auto socket = transport->control_socket_path(kAlias).value();
    auto r = testing::run_process(
        {transport->ssh_binary(), "-O", "check", "-o", "ControlPath=" + socket.string(), kAlias});
    std::smatch m;
    if (!std::regex_search(r.output, m, std::regex("pid=([0-9]+)"))) return std::nullopt;
    return static_cast<pid_t>(std::stoi(m[1]));
  }

  RemoteLaunchSpec spec(const std::string& id, std::string cwd) {
    return RemoteLaunchSpec{.session_id = SessionId::parse(id).value(), .cwd = std::move(cwd)};
  }
};

TEST_F(Loopback, ControlMasterIsMadeReusedAndClosed) {
  EXPECT_EQ(run("id -un; cat; echo \"after stdin\""),
            std::string(SshdFixture::kUser) + "\nafter stdin\n");
  auto socket = transport->control_socket_path(kAlias).value();
  struct stat st;
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  auto master = master_pid();
  ASSERT_TRUE(master.has_value());

  // Every later run rides the same TCP connection (same client port).
  std::string first = run("echo $SSH_CONNECTION");
  std::string second = run("echo $SSH_CONNECTION");
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_EQ(master_pid(), master);
  EXPECT_FALSE(transport->evict_control_socket(kAlias));  // alive: never removed
  EXPECT_TRUE(stdfs::exists(socket));

  transport->close_control_master(kAlias);
  EXPECT_FALSE(stdfs::exists(socket));
  EXPECT_TRUE(testing::wait_for_exit(*master, 30000));
  EXPECT_FALSE(transport->evict_control_socket(kAlias));  // nothing left to evict
}

TEST_F(Loopback, StaleControlSocketIsEvictedAndRunsAgain) {
  run("true");
  auto socket = transport->control_socket_path(kAlias).value();
  auto master = master_pid();
  ASSERT_TRUE(master.has_value());
  ::kill(*master, SIGKILL);
  ASSERT_TRUE(testing::wait_for_exit(*master, 30000));
  ASSERT_TRUE(stdfs::exists(socket));  // the dead master's socket stays behind

  EXPECT_TRUE(transport->evict_control_socket(kAlias));
  EXPECT_FALSE(stdfs::exists(socket));

  // A run over a dead master's socket still succeeds and makes a new master.
  run("true");
  auto second = master_pid();
  ASSERT_TRUE(second.has_value());
  ::kill(*second, SIGKILL);
  ASSERT_TRUE(testing::wait_for_exit(*second, 30000));
  EXPECT_EQ(run("echo again"), "again\n");
  auto third = master_pid();
  ASSERT_TRUE(third.has_value());
  EXPECT_NE(*third, *second);
}

TEST_F(Loopback, RemoteTmuxSessionEnsureHasAttachKill) {
  // Every SSH test logs in as the same user, with one home and the shared /tmp (the suites of two
  // builds may run at once); this fixture's own directory name marks this run's project
  // directory and launch file among those of parallel tests.
  const std::string run_mark = sshd->root().filename().string();
  const std::string dir_name = "wexl-loopback-src-" + run_mark;
  run("mkdir -p ~/" + dir_name);
  // Removed however the test ends.
  std::shared_ptr<void> remove_dir(nullptr, [&](void*) { run("rm -rf ~/" + dir_name); });
  RemoteLaunchSpec s = spec("ses_LOOP1", "~/" + dir_name);
  s.command = "printf 'READY %s|%s\\n' \"$WEXL_SESSION_ID\" \"$PWD\"; exec sleep 300";
  s.env = {{"SHARED", "a 'quoted' value"}, {"LOOPBACK_RUN", run_mark}};

  auto has = tmux::has_remote_session(*transport, kAlias, std::nullopt, "ses_LOOP1");
  ASSERT_TRUE(has.has_value()) << has.error().message();
  EXPECT_FALSE(*has);
  auto ensured = tmux::ensure_remote_session(*transport, kAlias, std::nullopt, s);
  ASSERT_TRUE(ensured.has_value()) << ensured.error().message();
  EXPECT_TRUE(tmux::has_remote_session(*transport, kAlias, std::nullopt, "ses_LOOP1").value());
  EXPECT_TRUE(sshd->remote_tmux_pid().has_value());  // the fixture can end it by id
  // Idempotent: a second call finds the session.
  ASSERT_TRUE(tmux::ensure_remote_session(*transport, kAlias, std::nullopt, s).has_value());
  std::string home = sshd->user_home();
  std::string env =
      run("tmux -L wexl show-environment -t =ses_LOOP1; tmux -L wexl list-sessions -F "
          "'#{session_name}'");
  EXPECT_NE(env.find("WEXL_SESSION_ID=ses_LOOP1\n"), std::string::npos) << env;
  EXPECT_NE(env.find("WEXL_PROJECT_CWD=" + home + "/" + dir_name + "\n"), std::string::npos) << env;
  EXPECT_TRUE(env.ends_with("\nses_LOOP1\n")) << env;  // one session only

  auto args = tmux::attach_ssh_args(*transport, kAlias, "ses_LOOP1");
  ASSERT_TRUE(args.has_value());
  std::vector<std::string> argv{transport->ssh_binary()};
  argv.insert(argv.end(), args->begin(), args->end());
  std::string error;
  auto attach = testing::PtyChild::spawn(argv, &error);
  ASSERT_TRUE(attach) << error;
  EXPECT_TRUE(attach->read_until("READY ses_LOOP1|" + home + "/" + dir_name, 10000))
      << attach->output();
  // The launch file removed itself before the command it started printed READY.
  EXPECT_EQ(run("grep -l -F -e '" + run_mark + "' /tmp/wexl-agent.* 2>/dev/null | wc -l"), "0\n");
  EXPECT_TRUE(attach->detach_tmux(60000)) << attach->output();  // the session lives on
  EXPECT_TRUE(tmux::has_remote_session(*transport, kAlias, std::nullopt, "ses_LOOP1").value());

  ASSERT_TRUE(tmux::kill_remote_session(*transport, kAlias, std::nullopt, "ses_LOOP1").has_value());
  EXPECT_FALSE(tmux::has_remote_session(*transport, kAlias, std::nullopt, "ses_LOOP1").value());
  EXPECT_TRUE(tmux::kill_remote_session(*transport, kAlias, std::nullopt, "ses_LOOP1").has_value());
}

TEST_F(Loopback, MissingTmuxEndsWithStatus127) {
  const char* alias = SshdFixture::kNoTmuxAlias;
  EXPECT_EQ(run("command -v tmux || echo none", alias), "none\n");
  auto ensured =
      tmux::ensure_remote_session(*transport, alias, std::nullopt, spec("ses_LOOP2", "~"));
  auto has = tmux::has_remote_session(*transport, alias, std::nullopt, "ses_LOOP2");
  auto killed = tmux::kill_remote_session(*transport, alias, std::nullopt, "ses_LOOP2");
  for (const SshError* e : {ensured ? nullptr : &ensured.error(), has ? nullptr : &has.error(),
                            killed ? nullptr : &killed.error()}) {
    ASSERT_NE(e, nullptr);
    auto* failed = e->as<SshError::CommandFailed>();
    ASSERT_TRUE(failed) << e->debug();
    EXPECT_EQ(failed->code, 127);
  }
  transport->close_control_master(alias);
}

TEST_F(Loopback, RemoteDirectoryListing) {
  std::string dir =
      run("d=$(mktemp -d /tmp/wexl-ls.XXXXXX) && cd \"$d\" && mkdir Beta alpha repo .hidden && "
          ": > repo/.git && : > 'z file' && ln -s alpha link && printf %s \"$d\"");
  ASSERT_FALSE(dir.empty());
  auto listing = fs::list_remote_dir(*transport, kAlias, std::nullopt, dir + "/");
  ASSERT_TRUE(listing.has_value()) << listing.error().message();
  EXPECT_EQ(listing->first, dir);
  EXPECT_EQ(listing->second,
            (std::vector<DirEntryInfo>{{"alpha", dir + "/alpha", true, false},
                                       {"Beta", dir + "/Beta", true, false},
                                       {"link", dir + "/link", true, false},
                                       {"repo", dir + "/repo", true, true},
                                       {"z file", dir + "/z file", false, false}}));
  auto home = fs::list_remote_dir(*transport, kAlias, std::nullopt, "~");
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(home->first, sshd->user_home());

  auto missing = fs::list_remote_dir(*transport, kAlias, std::nullopt, dir + "/nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().debug(),
            R"(CommandFailed { host: "wexl-loopback", code: Some(2), detail: "" })");
  run("rm -rf '" + dir + "'");
}

TEST_F(Loopback, UnknownHostIsAConnectionFailure) {
  auto out = transport->run_remote("wexl-no-such-host.invalid", std::nullopt, "true");
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().as<SshError::Disconnected>()) << out.error().debug();
  EXPECT_EQ(out.error().to_structured().code, ErrorCode::disconnected);
}

}  // namespace
}  // namespace wexl::ssh
