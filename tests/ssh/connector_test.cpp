// Connector targets end to end with a real `sh` as the exec command and real tmux (isolated by
// TMUX_TMPDIR): the tmux branch (stage, attach through a pseudo-terminal, reattach, kill) and
// the direct branch on a target whose PATH has no tmux; plus directory listings.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ssh/fs.h"
#include "ssh/stage.h"
#include "support/process_util.h"
#include "support/pty_child.h"
#include "support/skip.h"
#include "support/temp_dir.h"

namespace wexl::ssh {
namespace {

namespace stdfs = std::filesystem;
using testing::run_process;

// Reads the whole file into one string, so a staged attach file can be compared byte for byte with
// the script it should hold.
std::string slurp(const stdfs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a private temporary tree: a tmux socket directory, a HOME, a "work dir" whose
// name holds a space, and an exec command for a target whose PATH has no tmux. The environment is
// set before any tmux call, so the "-L wexl" server the scripts start lives under this tree and
// not the user's own.
class ConnectorTarget : public ::testing::Test {
 protected:
  // Root of everything the fixture makes; it holds the tmux, home, work dir and notmux
  // subdirectories.
  testing::TempDir dir;
  // Made only after both skip checks pass, so TearDown can use its presence to tell that setup got
  // far enough for a tmux server to exist.
  std::unique_ptr<testing::DescendantSweeper> sweeper;
  // Held by pointer so the variables change only once the skip checks have passed.
  std::unique_ptr<testing::ScopedEnv> tmux_env, home_env;
  // Plays the role "sh" plays in the tmux tests: it starts /bin/sh with PATH set to the notmux
  // directory only, which sends staging down the direct branch.
  std::string no_tmux_exec;
  // Canonical form of the work directory, compared with what the target's shell reports as $PWD
  // and with listing paths, so a symlinked temporary root still matches.
  std::string work;

  void SetUp() override {
    // The first check catches a tmux that cannot be started at all (negative status); the second
    // catches one that starts but exits nonzero.
    if (run_process({"tmux", "-V"}).status < 0 || !run_process({"tmux", "-V"}).exited_zero()) {
      WEXL_SKIP() << "tmux is not installed";
    }
    if (stdfs::exists("/usr/local/bin/tmux"))
      WEXL_SKIP() << "/usr/local/bin/tmux defeats the no-tmux target";
    // Created after the skips and before anything is spawned.
    sweeper = std::make_unique<testing::DescendantSweeper>();
    stdfs::create_directories(dir.path() / "tmux");
    stdfs::create_directories(dir.path() / "home");
    // The space in the name checks that the scripts quote the working directory.
    stdfs::create_directories(dir.path() / "work dir");
    // stdfs::canonical needs the path to exist, so this comes after create_directories.
    work = stdfs::canonical(dir.path() / "work dir").string();
    // Private socket directory, so killing the "wexl" server in TearDown touches only this test's
    // sessions.
    tmux_env = std::make_unique<testing::ScopedEnv>("TMUX_TMPDIR", (dir.path() / "tmux").string());
    // Makes "~" on the target expand into the temporary tree, which the home-directory and listing
    // tests rely on.
    home_env = std::make_unique<testing::ScopedEnv>("HOME", (dir.path() / "home").string());
    // A target whose search path holds the tools the scripts use, but no tmux.
    stdfs::path bin = dir.path() / "notmux";
    stdfs::create_directories(bin);
    // Only these tools are linked, so the target can run the staging scripts while tmux stays
    // unreachable through PATH.
    for (const char* tool :
         {"sh", "env", "awk", "mktemp", "printf", "sleep", "rm", "mkdir", "chmod", "cat", "sed"}) {
      // `command -v` through the host's sh gives an absolute path for a program; for a builtin it
      // prints the bare name (for example "printf"), which the slash check below leaves without a
      // link.
      auto found = run_process({"sh", "-c", std::string("command -v ") + tool});
      std::string path(testing::ProcessResult(found).output);
      while (!path.empty() && path.back() == '\n') path.pop_back();
      if (!path.empty() && path[0] == '/') stdfs::create_symlink(path, bin / tool);
    }
    // The bin path is quoted because it comes from a temporary directory, and /bin/sh is named by
    // its absolute path since PATH no longer reaches it.
    no_tmux_exec = "env PATH=" + tmux::shell_quote(bin.string()) + " /bin/sh";
  }

  void TearDown() override {
    // Runs only when SetUp got past the skips; stops the whole private server and with it every
    // session a test left.
    if (sweeper) run_process({"tmux", "-L", "wexl", "kill-server"}, 5000);
    sweeper.reset();
  }

  // Builds a launch spec for a session id and working directory; each test uses its own id so
  // their sessions never meet.
  RemoteLaunchSpec spec(const std::string& id, std::string cwd) {
    return RemoteLaunchSpec{.session_id = SessionId::parse(id).value(), .cwd = std::move(cwd)};
  }
  bool tmux_has(const std::string& name) {
    // The "=" prefix makes tmux match the exact session name rather than a prefix of it.
    return run_process({"tmux", "-L", "wexl", "has-session", "-t", "=" + name}).exited_zero();
  }
};

TEST_F(ConnectorTarget, TmuxBranchStagesAttachesReattachesAndKills) {
  RemoteLaunchSpec s = spec("ses_CONN1", work);
  // Prints the session id and $PWD so the attach can confirm both, then execs a long sleep so the
  // pane stays alive for the detach.
  s.command = "printf 'READY %s|%s\\n' \"$WEXL_SESSION_ID\" \"$PWD\"; exec sleep 300";
  auto reply = tmux::ensure_command_session("box", "sh", std::nullopt, s);
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->kind, tmux::StageKind::Tmux);
  // A tmux stage answers with an attach file under /tmp/wexl-att., readable by its owner only.
  ASSERT_TRUE(reply->path.starts_with("/tmp/wexl-att."));
  struct stat st;
  ASSERT_EQ(::stat(reply->path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The staged file holds exactly the attach script for the session plus one newline.
  EXPECT_EQ(slurp(reply->path), tmux::attach_script("ses_CONN1") + "\n");
  EXPECT_TRUE(tmux_has("ses_CONN1"));
  auto env = run_process({"tmux", "-L", "wexl", "show-environment", "-t", "=ses_CONN1"});
  // The session carries both the id and the resolved project directory in its environment.
  EXPECT_NE(env.output.find("WEXL_SESSION_ID=ses_CONN1\n"), std::string::npos) << env.output;
  EXPECT_NE(env.output.find("WEXL_PROJECT_CWD=" + work + "\n"), std::string::npos) << env.output;

  // A second stage run finds the session and only stages a new attach file.
  auto again = tmux::ensure_command_session("box", "sh", std::nullopt, s);
  ASSERT_TRUE(again.has_value());
  // Each stage writes a fresh file, so the second path differs; it is removed here because nothing
  // runs it.
  EXPECT_NE(again->path, reply->path);
  ::unlink(again->path.c_str());

  // The attach template runs sh with {cmd} standing for the command made from the staged path.
  auto shell = tmux::build_command_attach_shell("sh -c {cmd}", reply->path).value();
  std::string error;
  // Attaching to tmux needs a terminal, so the command runs under a pseudo-terminal.
  auto attach = testing::PtyChild::spawn({"/bin/sh", "-c", shell}, &error);
  ASSERT_TRUE(attach) << error;
  EXPECT_TRUE(attach->read_until("READY ses_CONN1|" + work, 60000)) << attach->output();
  EXPECT_FALSE(stdfs::exists(reply->path));                     // the staged file removes itself
  EXPECT_TRUE(attach->detach_tmux(60000)) << attach->output();  // the session lives on
  EXPECT_TRUE(tmux_has("ses_CONN1"));

  // Reattach stages yet another attach file for the live session; it is removed because it is not
  // run.
  auto path = tmux::prepare_command_tmux_reattach("box", "sh", std::nullopt, "ses_CONN1");
  ASSERT_TRUE(path.has_value()) << path.error().message();
  EXPECT_TRUE(path->starts_with("/tmp/wexl-att."));
  ::unlink(path->c_str());

  // Killing is idempotent: the second kill of a session that is already gone still succeeds.
  ASSERT_TRUE(tmux::kill_command_tmux_session("box", "sh", std::nullopt, "ses_CONN1").has_value());
  EXPECT_FALSE(tmux_has("ses_CONN1"));
  ASSERT_TRUE(tmux::kill_command_tmux_session("box", "sh", std::nullopt, "ses_CONN1").has_value());
  // A reattach once the session is gone fails with exit status 3 and a "session not found" detail.
  auto gone = tmux::prepare_command_tmux_reattach("box", "sh", std::nullopt, "ses_CONN1");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().debug(),
            R"(CommandFailed { host: "box", code: Some(3), detail: "tmux session not found" })");
}

TEST_F(ConnectorTarget, DirectBranchRunsTheProgramUnderTheAttachCommand) {
  RemoteLaunchSpec s = spec("ses_CONN2", work);
  // The single quote in the value checks that environment values are quoted on their way to the
  // target.
  s.env = {{"GREETING", "it's here"}};
  s.command =
      "printf 'DIRECT %s|%s|%s|%s\\n' \"$WEXL_SESSION_ID\" \"$WEXL_PROJECT_CWD\" \"$PWD\" "
      "\"$GREETING\"";
  // With no tmux on the target's PATH, staging falls back to the direct branch and a
  // /tmp/wexl-direct. file.
  auto reply = tmux::ensure_command_session("box", no_tmux_exec, std::nullopt, s);
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->kind, tmux::StageKind::Direct);
  ASSERT_TRUE(reply->path.starts_with("/tmp/wexl-direct."));

  auto shell = tmux::build_command_attach_shell(no_tmux_exec + " -c {cmd}", reply->path).value();
  std::string error;
  auto attach = testing::PtyChild::spawn({"/bin/sh", "-c", shell}, &error);
  ASSERT_TRUE(attach) << error;
  // Both WEXL_PROJECT_CWD and $PWD must equal the resolved work directory, and GREETING must
  // arrive unchanged.
  std::string expected = "DIRECT ses_CONN2|" + work + "|" + work + "|it's here";
  EXPECT_TRUE(attach->read_until(expected, 60000)) << attach->output();
  // The direct program ends after its printf, so the attach exits by itself with status 0 and its
  // staged file is gone.
  auto status = attach->wait(60000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_FALSE(stdfs::exists(reply->path));

  // Reattach and kill need tmux, which the target lacks; both must fail with the shell's
  // command-not-found status 127.
  auto reattach =
      tmux::prepare_command_tmux_reattach("box", no_tmux_exec, std::nullopt, "ses_CONN2");
  auto killed = tmux::kill_command_tmux_session("box", no_tmux_exec, std::nullopt, "ses_CONN2");
  // Each result becomes its error, or null when it unexpectedly succeeded, so the ASSERT_NE below
  // catches a success.
  for (const SshError* e :
       {reattach ? nullptr : &reattach.error(), killed ? nullptr : &killed.error()}) {
    ASSERT_NE(e, nullptr);
    auto* failed = e->as<SshError::CommandFailed>();
    ASSERT_TRUE(failed) << e->debug();
    EXPECT_EQ(failed->code, 127);
  }
}

TEST_F(ConnectorTarget, RacingLaunchesOfOneSessionAllSucceed) {
  RemoteLaunchSpec s = spec("ses_RACE1", work);
  s.command = "exec sleep 300";
  // Prefilled with errors so a thread that never assigns its slot shows up as a failure.
  std::vector<std::expected<tmux::StageReply, SshError>> replies(4, std::unexpected(SshError{}));
  std::vector<std::thread> threads;
  for (auto& reply : replies) {
    // Each thread writes only its own element, and the vector is never resized, so the references
    // stay valid until join.
    threads.emplace_back(
        [&] { reply = tmux::ensure_command_session("box", "sh", std::nullopt, s); });
  }
  for (auto& t : threads) t.join();
  for (auto& reply : replies) {
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    ::unlink(reply->path.c_str());
  }
  // However the four stages raced, exactly one session of that name must exist.
  auto sessions = run_process({"tmux", "-L", "wexl", "list-sessions", "-F", "#{session_name}"});
  EXPECT_EQ(sessions.output, "ses_RACE1\n");
  // The losers removed their staged launch files; the winner's removed itself when it ran.
  EXPECT_TRUE(testing::wait_until(
      [] {
        // Lists the launch files naming the session; 2>/dev/null hides grep's complaint when the
        // glob matches nothing, and empty output means every file is gone.
        return run_process({"sh", "-c", "grep -l ses_RACE1 /tmp/wexl-agent.* 2>/dev/null"})
            .output.empty();
      },
      3000));
}

TEST_F(ConnectorTarget, MissingDirectoryEndsWithStatusTwo) {
  // A working directory that does not exist ends staging with status 2, a detail naming the
  // directory, and no session.
  auto reply = tmux::ensure_command_session("box", "sh", std::nullopt,
                                            spec("ses_CONN3", "/nonexistent/dir"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(
      reply.error().debug(),
      R"(CommandFailed { host: "box", code: Some(2), detail: "directory not found: /nonexistent/dir" })");
  EXPECT_FALSE(tmux_has("ses_CONN3"));
}

TEST_F(ConnectorTarget, HomeDirectoryIsExpandedOnTheTarget) {
  RemoteLaunchSpec s = spec("ses_CONN4", "~");
  // "~" alone resolves to the fixture's HOME, so staging succeeds on the direct branch.
  auto reply = tmux::ensure_command_session("box", no_tmux_exec, std::nullopt, s);
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->kind, tmux::StageKind::Direct);
  ::unlink(reply->path.c_str());
  // A fresh id keeps this second stage apart from the first one.
  s.session_id = SessionId::parse("ses_CONN5").value();
  s.cwd = "~/nope";
  auto missing = tmux::ensure_command_session("box", no_tmux_exec, std::nullopt, s);
  ASSERT_FALSE(missing.has_value());
  // The detail quotes the expanded path under the fixture's HOME, showing "~" is expanded on the
  // target before the existence check.
  EXPECT_NE(
      missing.error().message().find("directory not found: " + (dir.path() / "home/nope").string()),
      std::string::npos)
      << missing.error().message();
}

// Fills the work directory with one entry of each kind a listing must tell apart: names with a
// space and a TAB, a hidden file, a repository with a .git directory, a worktree with a .git file,
// a link to a directory and a dangling link.
class Listing : public ConnectorTarget {
 protected:
  void SetUp() override {
    ConnectorTarget::SetUp();
    // A skipped base SetUp has not made the directories these writes need.
    if (IsSkipped()) return;
    dir.write("work dir/file b.txt", "x");
    dir.write("work dir/tab\tname", "x");
    dir.write("work dir/.hidden", "x");
    dir.write("work dir/Repo/.git/HEAD", "ref");
    // A .git that is a file, as in a worktree, still marks the entry as a repository.
    dir.write("work dir/worktree/.git", "gitdir: elsewhere");
    stdfs::create_directories(dir.path() / "work dir/alpha");
    stdfs::create_symlink(dir.path() / "work dir/alpha", dir.path() / "work dir/link");
    stdfs::create_symlink(dir.path() / "missing", dir.path() / "work dir/dangling");
  }
};

TEST_F(Listing, ThroughTheExecCommand) {
  // Through the exec command the hidden file and the dangling link do not appear, and the link to
  // a directory counts as a directory; directories come first, then files.
  auto listing = fs::list_command_dir("box", "sh", std::nullopt, work);
  ASSERT_TRUE(listing.has_value()) << listing.error().message();
  EXPECT_EQ(listing->first, work);
  auto p = [&](const std::string& n) { return work + "/" + n; };
  EXPECT_EQ(listing->second,
            (std::vector<DirEntryInfo>{{"alpha", p("alpha"), true, false},
                                       {"link", p("link"), true, false},
                                       {"Repo", p("Repo"), true, true},
                                       {"worktree", p("worktree"), true, true},
                                       {"file b.txt", p("file b.txt"), false, false},
                                       {"tab\tname", p("tab\tname"), false, false}}));
  // "~" comes back as the canonical home, which is empty.
  auto home = fs::list_command_dir("box", "sh", std::nullopt, "~");
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(home->first, stdfs::canonical(dir.path() / "home").string());
  EXPECT_TRUE(home->second.empty());

  // A missing directory fails with status 2 and an empty detail.
  auto missing = fs::list_command_dir("box", "sh", std::nullopt, "/nonexistent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().debug(), R"(CommandFailed { host: "box", code: Some(2), detail: "" })");
}

TEST_F(Listing, LocalFileSystem) {
  // The ".." in the request is resolved, so the reported directory is the canonical work path.
  auto listing = fs::list_local_dir(dir.path().string() + "/work dir/../work dir");
  ASSERT_TRUE(listing.has_value()) << listing.error().message();
  EXPECT_EQ(listing->first, work);
  auto p = [&](const std::string& n) { return work + "/" + n; };
  // Links are not followed: a link to a directory is a plain entry, a dangling one too.
  EXPECT_EQ(listing->second,
            (std::vector<DirEntryInfo>{{"alpha", p("alpha"), true, false},
                                       {"Repo", p("Repo"), true, true},
                                       {"worktree", p("worktree"), true, true},
                                       {"dangling", p("dangling"), false, false},
                                       {"file b.txt", p("file b.txt"), false, false},
                                       {"link", p("link"), false, false},
                                       {"tab\tname", p("tab\tname"), false, false}}));
  // "~" is expanded locally to the same canonical home.
  auto home = fs::list_local_dir("~");
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(home->first, stdfs::canonical(dir.path() / "home").string());
  // Locally a missing directory is a local I/O error, not a remote command failure.
  auto missing = fs::list_local_dir("~/missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().as<SshError::Io>());
}

}  // namespace
}  // namespace wexl::ssh
