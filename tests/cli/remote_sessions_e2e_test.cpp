// Sessions on remote targets end to end: the real `wexl` binary and daemon launch agents and
// shells inside tmux on the loopback SSH host and through a connector whose exec command is a
// local `sh`, with stand-in agent programs first on the far side's search path.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/account_login.h"
#include "cli/daemon_cli_fixture.h"
#include "support/process_util.h"
#include "support/pty_child.h"
#include "support/skip.h"
#include "support/sshd_fixture.h"

namespace wexl::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Records its program, arguments, directory and environment under $STANDIN_OUT, then answers
// every line it reads with "got:<line>".
constexpr const char* kRemoteStandIn = R"(#!/bin/sh
out="$STANDIN_OUT/$WEXL_SESSION_ID"
{ echo "program=$0"; pwd | sed 's/^/pwd=/'; for a in "$@"; do echo "arg=$a"; done
  env | sort | sed 's/^/env:/'; } > "$out.tmp" && mv "$out.tmp" "$out"
echo ready
while IFS= read -r line; do
  echo "got:$line"
done
)";

// Creates the parent directories, writes the text and sets mode 0755, so the script can run under
// another user such as the SSH user. The stream is a temporary destroyed at the end of its
// statement, so the file is closed and complete before its mode changes or anything runs it.
void write_program(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// Kills the processes whose command line mentions `marker` (the SSH control connections a
// daemon of this test left behind: their control path lies in the test's state directory) and
// waits until they are gone: one still dying would carry the next command to the far side.
void kill_processes_mentioning(const std::string& marker) {
  std::vector<pid_t> killed;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    // Only directories named by a number are processes; the rest of /proc is skipped.
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    // cmdline holds the arguments separated by NUL bytes, so starts_with tests the first argument
    // and find searches all of them.
    std::string cmdline = read_file(entry.path() / "cmdline");
    if (cmdline.starts_with("ssh") && cmdline.find(marker) != std::string::npos) {
      pid_t pid = static_cast<pid_t>(std::stol(name));
      // A process that exited between the read and the kill makes kill fail and is not waited on.
      if (::kill(pid, SIGKILL) == 0) killed.push_back(pid);
    }
  }
  // The waits come after all the kills, so the connections die together; any still alive when its
  // wait ends fails the test with its pid.
  for (pid_t pid : killed) EXPECT_TRUE(wait_for_exit(pid, 60000)) << "ssh " << pid << " lives on";
}

// Where `secret` can be seen outside the session: a process's command line or a staged file
// left in /tmp. Empty when nowhere.
std::string secret_leak(const std::string& secret) {
  // Command lines of all processes are searched first, then the regular files directly in /tmp
  // whose names start with "wexl-"; the first place found is returned.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    if (read_file(entry.path() / "cmdline").find(secret) != std::string::npos) {
      return "command line of process " + name;
    }
  }
  for (const auto& entry : fs::directory_iterator("/tmp")) {
    if (!entry.path().filename().string().starts_with("wexl-")) continue;
    std::error_code ec;
    // The error_code form keeps an entry that vanishes during the scan from throwing.
    if (!entry.is_regular_file(ec)) continue;
    if (read_file(entry.path()).find(secret) != std::string::npos) return entry.path().string();
  }
  return "";
}

using Recorded = std::map<std::string, std::vector<std::string>>;

// Whole-line match, as in has(rec["env"], "USER=...").
bool has(const std::vector<std::string>& lines, const std::string& entry) {
  return std::ranges::find(lines, entry) != lines.end();
}

// Base of the remote fixtures: each test gets a private tmux socket directory and a records
// directory under the test home, and TearDown stops the daemon before it kills the tmux server.
class RemoteSessions : public DaemonCli {
 protected:
  void SetUp() override {
    // Skips when tmux is not at that exact path; the derived SetUp methods check IsSkipped after
    // calling this one.
    if (::access("/usr/bin/tmux", X_OK) != 0) WEXL_SKIP() << "tmux is not installed";
    out_ = home_.root() / "out";
    fs::create_directories(out_);
    tmux_dir_ = home_.root() / "tmux";
    fs::create_directories(tmux_dir_);
    // Owner-only mode is set before any tmux server puts its socket under the directory.
    fs::permissions(tmux_dir_, fs::perms::owner_all);
  }
  void TearDown() override {
    // The daemon stops first; kill-server on socket name "wexl" under the private TMUX_TMPDIR
    // reaches only this test's server.
    stop_daemon();
    run_process(
        {"/usr/bin/env", "TMUX_TMPDIR=" + tmux_dir_.string(), "tmux", "-L", "wexl", "kill-server"});
  }

  // Every call carries the isolation of the local tmux server and the ssh wrapper's PATH.
  Envelope run(std::vector<std::string> args, const std::string& stdin_text = "") {
    // Adds the private TMUX_TMPDIR to the environment of every call.
    return call(std::move(args), stdin_text, {{"TMUX_TMPDIR", tmux_dir_.string()}});
  }
  // Returns an empty summary when the call failed or returned something other than a session, so
  // callers test the id or tmux_session next. EXPECT rather than ASSERT, because fatal gtest
  // assertions only work in functions returning void.
  SessionSummary launch(std::vector<std::string> args) {
    Envelope e = run(std::move(args));
    EXPECT_TRUE(e.ok) << (e.error ? e.error->message : "");
    if (!e.data || !std::holds_alternative<response_data::Session>(*e.data)) return {};
    return std::get<response_data::Session>(*e.data).value;
  }
  // The shared variables that tell the far side's stand-ins where to write, and a secret.
  void share_out_dir() {
    // Both values come in on standard input, the second argument of run, so neither appears on a
    // command line; STANDIN_OUT reaches all sessions, the token only agents.
    Envelope shared = run({"env", "set", "STANDIN_OUT", "--scope", "all"}, out_.string());
    ASSERT_TRUE(shared.ok) << (shared.error ? shared.error->message : "");
    Envelope secret = run({"env", "set", "WEXL_DEMO_TOKEN", "--scope", "agents"}, secret_);
    ASSERT_TRUE(secret.ok) << (secret.error ? secret.error->message : "");
  }
  // Waits for the session's record, then files each line under the text before its first '=' or
  // ':': "pwd=/tmp" goes under "pwd", and "env:PATH=/a:/b" under "env" as "PATH=/a:/b", since the
  // ':' comes first. The script writes a .tmp file and renames it, so a record that exists is
  // complete. An empty map means it never appeared.
  Recorded recorded(const std::string& id) {
    Recorded lines;
    auto path = out_ / id;
    if (!eventually([&] { return fs::exists(path); })) return lines;
    std::istringstream text(read_file(path));
    for (std::string line; std::getline(text, line);) {
      auto sep = line.find_first_of("=:");
      // A line with neither character gives npos, and npos + 1 wraps to 0, so the whole line
      // becomes both key and value.
      lines[line.substr(0, sep)].push_back(line.substr(sep + 1));
    }
    return lines;
  }
  bool output_has(const std::string& id, const std::string& text) {
    // The far side answers asynchronously, so `wexl read` is polled until its output holds the
    // text.
    return eventually([&] {
      auto r = wexl({"read", id}, "", {{"TMUX_TMPDIR", tmux_dir_.string()}});
      return r.out.find(text) != std::string::npos;
    });
  }
  // True when `session write` with --enter exits 0; whether the line reached the program shows
  // only through output_has.
  bool write_line(const std::string& id, const std::string& line) {
    return wexl({"session", "write", id, line, "--enter"}, "",
                {{"TMUX_TMPDIR", tmux_dir_.string()}})
               .exit_code == 0;
  }
  // Stops the daemon that the command line started; the next command starts a new one.
  void stop_daemon() {
    // home_ adopts the pid in the daemon's lock, so stop_all also stops a daemon the CLI started
    // by itself.
    if (auto pid = home_.pid_from_lock()) home_.adopt(*pid);
    home_.stop_all();
  }

  fs::path out_;
  fs::path tmux_dir_;
  // Built from this process's pid and a clock reading, so a match found by secret_leak can be
  // traced to this run.
  const std::string secret_ =
      "tok-" + std::to_string(::getpid()) + "-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
};

// Sessions on the loopback SSH host: the recording script is installed as the agent program in the
// SSH user's ~/.local/bin, and that user owns the records directory.
class SshSessions : public RemoteSessions {
 protected:
  void SetUp() override {
    RemoteSessions::SetUp();
    // A skip in the base SetUp returns only from that function, so this check keeps a skipped test
    // from starting sshd.
    if (IsSkipped()) return;
    sshd_ = std::make_unique<SshdFixture>();
    WEXL_REQUIRE_SSHD(*sshd_);
    // path_ becomes PATH for the terminal runs below, with the fixture's bin directory, which
    // holds its ssh, ahead of the system ones.
    path_ = sshd_->bin_dir().string() + ":/usr/bin:/bin";
    fs::path bin = fs::path(sshd_->user_home()) / ".local" / "bin";
    write_program(bin / "claude", kRemoteStandIn);
    passwd* pw = ::getpwnam(SshdFixture::kUser);
    ASSERT_NE(pw, nullptr);
    // The far side's user writes its records into its own home.
    out_ = fs::path(sshd_->user_home()) / ("out-" + home_.root().filename().string());
    fs::create_directories(out_);
    // The SSH user must own .local, its bin, the script and the records directory so the far side
    // can run the script and write records; a failed chown fails the test.
    for (fs::path p : {bin.parent_path(), bin, bin / "claude", out_}) {
      ASSERT_EQ(::chown(p.c_str(), pw->pw_uid, pw->pw_gid), 0);
    }
  }
  // The base TearDown runs first; sshd_ stays null when SetUp skipped early, leaving nothing
  // remote to clean.
  void TearDown() override {
    RemoteSessions::TearDown();
    if (!sshd_) return;
    sshd_->kill_remote_tmux();
    std::error_code ec;
    fs::remove_all(out_, ec);
  }

  // The "=" before the target makes tmux match the name exactly, and PRESENT is echoed only when
  // has-session succeeds, so an ssh failure also reads as absent.
  bool remote_has_session(const std::string& id) {
    auto r = run_process({(sshd_->bin_dir() / "ssh").string(), SshdFixture::kAlias,
                          "tmux -L wexl has-session -t =" + id + " && echo PRESENT"});
    return r.output.find("PRESENT") != std::string::npos;
  }

  std::unique_ptr<SshdFixture> sshd_;
};

TEST_F(SshSessions, AgentAndShellInRemoteTmuxSurviveRestartAndCloseKillsThem) {
  const std::string alias = SshdFixture::kAlias;
  ASSERT_TRUE(run({"host", "add", alias}).ok);
  share_out_dir();
  ASSERT_TRUE(
      run({"account", "add", "--kind", "model", "--provider", "claude", "--alias", "claude:far"})
          .ok);

  // The "=" form passes a prompt starting with '-'; the record shows it reaching the agent after
  // "--" as one argument.
  SessionSummary agent = launch({"agent", "new", "--target", alias, "--cwd", "~", "--model-account",
                                 "claude:far", "--prompt=-p fix it"});
  const std::string id = agent.id.str();
  ASSERT_FALSE(id.empty()) << sshd_->sshd_log();
  // The remote tmux session is named after the session id, which remote_has_session and the kill
  // below look up.
  EXPECT_EQ(agent.tmux_session, std::optional<std::string>(id));
  EXPECT_EQ(agent.compute_account_alias, "ssh:" + alias);

  Recorded rec = recorded(id);
  // An empty record means the script never ran on the far side, so the session's output is printed
  // instead.
  ASSERT_FALSE(rec.empty()) << "the stand-in agent did not run on the far side: "
                            << wexl({"read", id}).out;
  // "~" was resolved on the far side: the program comes from the SSH user's ~/.local/bin and the
  // working directory is that user's home.
  EXPECT_EQ(rec["program"], std::vector<std::string>{sshd_->user_home() + "/.local/bin/claude"});
  EXPECT_EQ(rec["arg"], (std::vector<std::string>{"--", "-p fix it"}));
  EXPECT_EQ(rec["pwd"], std::vector<std::string>{sshd_->user_home()});
  EXPECT_TRUE(has(rec["env"], "WEXL_SESSION_ID=" + id));
  EXPECT_TRUE(has(rec["env"], "STANDIN_OUT=" + out_.string()));
  EXPECT_TRUE(has(rec["env"], "USER=" + std::string(SshdFixture::kUser)));
  // The secret reached the agent through standard input and a staged file, which is gone.
  EXPECT_TRUE(has(rec["env"], "WEXL_DEMO_TOKEN=" + secret_));
  EXPECT_EQ(secret_leak(secret_), "");
  const std::string profile = sshd_->user_home() + "/.wexl/profiles/claude/far";
  EXPECT_TRUE(has(rec["env"], "CLAUDE_CONFIG_DIR=" + profile));
  // The far side's profile directory must have mode 0700, with nothing for group or others.
  EXPECT_EQ(fs::status(profile).permissions() & fs::perms::all, fs::perms::owner_all);
  // Only sessions on this machine learn the daemon's own directory.
  EXPECT_FALSE(
      std::ranges::any_of(rec["env"], [](const auto& e) { return e.starts_with("WEXL_HOME="); }));

  ASSERT_TRUE(write_line(id, "hello"));
  // The script answers each line with "got:<line>", so this proves input reaches the agent and its
  // output comes back.
  EXPECT_TRUE(output_has(id, "got:hello"));

  SessionSummary shell = launch({"term", "new", "--target", alias, "--cwd", "/tmp"});
  ASSERT_TRUE(shell.tmux_session.has_value());
  // The far side's shell expands $(pwd), $(id -un) and $((40+2)), so one line shows the directory,
  // the remote user and a working shell: 40+2 prints 42.
  ASSERT_TRUE(write_line(shell.id.str(), "echo \"at=$(pwd) me=$(id -un) sum=$((40+2))\""));
  EXPECT_TRUE(
      output_has(shell.id.str(), "at=/tmp me=" + std::string(SshdFixture::kUser) + " sum=42"));

  // The daemon goes away; the tmux sessions stay on the far side and attach brings them back.
  stop_daemon();
  // With the daemon stopped, the remote tmux session must still exist.
  ASSERT_TRUE(remote_has_session(id));
  Envelope attached = run({"session", "attach", id});
  ASSERT_TRUE(attached.ok) << (attached.error ? attached.error->message : "");
  auto& output = std::get<response_data::SessionOutput>(*attached.data);
  // The new daemon's attach reports the stream from offset 0.
  EXPECT_EQ(output.stream_offset, 0u);
  // The lifecycle is polled until it reads Running.
  EXPECT_TRUE(eventually([&] {
    auto s = run({"session", "show", id});
    return s.ok && std::holds_alternative<session_lifecycle::Running>(
                       std::get<response_data::Session>(*s.data).value.lifecycle);
  }));
  ASSERT_TRUE(write_line(id, "again"));
  EXPECT_TRUE(output_has(id, "got:again"));

  // Detach leaves the far side running; close kills it first, then forgets the session.
  ASSERT_TRUE(run({"session", "detach", id}).ok);
  EXPECT_TRUE(remote_has_session(id));
  Envelope closed = run({"session", "close", id});
  ASSERT_TRUE(closed.ok) << (closed.error ? closed.error->message : "");
  // close killed the remote tmux session, and the daemon no longer knows the id.
  EXPECT_FALSE(remote_has_session(id));
  EXPECT_FALSE(run({"session", "show", id}).ok);

  // A tmux session killed behind the daemon's back cannot be re-attached.
  ASSERT_TRUE(run({"session", "detach", shell.id.str()}).ok);
  // The kill goes over ssh directly, so the daemon does not see it.
  run_process({(sshd_->bin_dir() / "ssh").string(), alias,
               "tmux -L wexl kill-session -t =" + shell.id.str()});
  // value_or turns an unexpected success into a default error, so the checks below fail instead of
  // reading an empty optional.
  StructuredError gone =
      run({"session", "attach", shell.id.str()}).error.value_or(StructuredError{});
  EXPECT_EQ(gone.code, ErrorCode::not_found);
  EXPECT_EQ(gone.message,
            "remote tmux session '" + shell.id.str() + "' no longer exists on '" + alias + "'");
}

// With the daemon, its ssh connections, sshd and the remote tmux all gone, close answers
// disconnected, the session is still shown and the stored target is marked Unreachable.
TEST_F(SshSessions, CloseOfAnUnreachableHostKeepsTheSessionAndMarksTheHost) {
  const std::string alias = SshdFixture::kAlias;
  ASSERT_TRUE(run({"host", "add", alias}).ok);
  SessionSummary shell = launch({"term", "new", "--target", alias, "--cwd", "~"});
  ASSERT_FALSE(shell.id.str().empty());
  stop_daemon();
  kill_processes_mentioning(home_.root().string());  // its SSH control connection too
  sshd_->stop_sshd();
  sshd_->kill_remote_tmux();

  Envelope closed = run({"session", "close", shell.id.str()});
  ASSERT_FALSE(closed.ok);
  EXPECT_EQ(closed.error->code, ErrorCode::disconnected) << closed.error->message;
  EXPECT_TRUE(run({"session", "show", shell.id.str()}).ok);
  // Targets are found by display name, which for this host is its alias.
  auto targets = snapshot().targets;
  auto stored =
      std::ranges::find_if(targets, [&](const auto& t) { return t.display_name == alias; });
  ASSERT_NE(stored, targets.end());
  EXPECT_TRUE(std::holds_alternative<host_availability::Unreachable>(stored->availability));
}

TEST_F(SshSessions, LoginSessionAndInTerminalLoginOnTheHost) {
  const std::string alias = SshdFixture::kAlias;
  ASSERT_TRUE(run({"host", "add", alias}).ok);
  // The login ends once the test has read its line: a login that ended before the daemon's
  // attach reached its tmux session (a loaded machine can take seconds) left no output to read.
  const fs::path done = out_ / "login-done";
  // The login command prints its directory and config variable, then checks for the done file
  // every 0.2 seconds at most 600 times, capping the wait at 600 × 0.2 = 120 seconds, and exits 0
  // either way.
  ASSERT_TRUE(run({"account", "add", "--kind", "model", "--provider", "claude", "--alias",
                   "claude:far", "--login-cmd",
                   "echo \"remote-login in=$(pwd) cfg=$CLAUDE_CONFIG_DIR\"; i=0; while [ ! -e " +
                       done.string() + " ] && [ $i -lt 600 ]; do sleep 0.2; i=$((i+1)); done; exit 0"})
                  .ok);
  // "~" resolves to the SSH user's home both as the working directory and inside the profile path.
  const std::string expected = "remote-login in=" + sshd_->user_home() +
                               " cfg=" + sshd_->user_home() + "/.wexl/profiles/claude/far";

  // --session runs the login as a session on the target instead of in this terminal.
  Envelope started = run({"account", "login", "claude:far", "--session", "--target", alias});
  ASSERT_TRUE(started.ok) << (started.error ? started.error->message : "");
  const auto& session = std::get<response_data::Session>(*started.data).value;
  // The title is "Login", a middle dot and the alias.
  EXPECT_EQ(session.title, "Login \u00b7 claude:far");
  EXPECT_EQ(session.cwd, "~");
  EXPECT_EQ(session.tmux_session, std::optional<std::string>(session.id.str()));
  EXPECT_EQ(session.compute_account_alias, "ssh:" + alias);
  EXPECT_TRUE(output_has(session.id.str(), expected));
  // Creating the done file ends the login command's wait loop.
  ASSERT_TRUE(std::ofstream(done).good());
  // Its end disconnects the session and leaves the account's login state alone.
  EXPECT_TRUE(eventually([&] {
    auto shown = run({"session", "show", session.id.str()});
    return shown.ok && std::holds_alternative<session_lifecycle::Disconnected>(
                           std::get<response_data::Session>(*shown.data).value.lifecycle);
  }));
  auto state_of = [&] {
    for (const auto& a : snapshot().accounts) {
      if (a.alias == "claude:far") return a.login_state;
    }
    return LoginState::unknown;
  };
  // The end of this remote login session leaves the account short of logged_in, unlike the local
  // login session in LoginSessions.
  EXPECT_NE(state_of(), LoginState::logged_in);

  std::string error;
  // PtyChild gives the CLI a pseudo-terminal, which an in-terminal login needs; the done file
  // already exists, so the login command's loop ends at once this time.
  auto child = PtyChild::spawn({"/usr/bin/env", "WEXL_HOME=" + home_.root().string(),
                                "HOME=" + user_home().string(), "PATH=" + path_, "NO_COLOR=1",
                                wexl_binary(), "account", "login", "claude:far", "--target", alias},
                               &error);
  ASSERT_TRUE(child) << error;
  // Success means "authenticated <alias>" in the output, exit status 0, the command's own line,
  // and the account reaching logged_in.
  EXPECT_TRUE(child->read_until("authenticated claude:far", 20000)) << child->output();
  auto status = child->wait(5000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << child->output();
  EXPECT_NE(child->output().find(expected), std::string::npos) << child->output();
  EXPECT_TRUE(eventually([&] { return state_of() == LoginState::logged_in; }));
}

// Connector targets whose exec command is a shell on this machine: one that finds tmux, and one
// whose search path lacks it, where sessions run directly under the attach command.
class ConnectorSessions : public RemoteSessions {
 protected:
  // Two connector hosts run sh on this machine: box finds tmux, while flat's sh gets a PATH of
  // links to every system program but tmux, so its sessions take the direct branch. The recording
  // script is installed as the agent program in the local user's ~/.local/bin.
  void SetUp() override {
    RemoteSessions::SetUp();
    if (IsSkipped()) return;
    write_program(user_home() / ".local" / "bin" / "claude", kRemoteStandIn);
    work_ = home_.root() / "work";
    fs::create_directories(work_);
    // Every program of the system but tmux.
    fs::path notmux = home_.root() / "notmux";
    fs::create_directories(notmux);
    for (const char* dir : {"/usr/bin", "/bin"}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        auto name = entry.path().filename();
        // /usr/bin is scanned first and names already linked are skipped, so a program in both
        // directories links to its /usr/bin copy; link errors are ignored.
        if (name == "tmux" || fs::exists(notmux / name)) continue;
        std::error_code ec;
        fs::create_symlink(entry.path(), notmux / name, ec);
      }
    }
    ASSERT_TRUE(run({"host", "add", "box", "--exec-cmd", "sh", "--attach-cmd", "sh -c {cmd}"}).ok);
    ASSERT_TRUE(run({"host", "add", "flat", "--exec-cmd", "env PATH=" + notmux.string() + " sh",
                     "--attach-cmd", "sh -c {cmd}"})
                    .ok);
    share_out_dir();
    ASSERT_TRUE(
        run({"account", "add", "--kind", "model", "--provider", "claude", "--alias", "claude:far"})
            .ok);
  }

  // box's tmux is the local server in the private directory, so its sessions are checked here by
  // exact name.
  bool local_tmux_has(const std::string& id) {
    return run_process({"/usr/bin/env", "TMUX_TMPDIR=" + tmux_dir_.string(), "tmux", "-L", "wexl",
                        "has-session", "-t", "=" + id})
        .exited_zero();
  }

  fs::path work_;
};

TEST_F(ConnectorSessions, TmuxBranchLaunchesReattachesAndCloses) {
  SessionSummary agent = launch({"agent", "new", "--target", "box", "--cwd", work_.string(),
                                 "--model-account", "claude:far", "--prompt", "tidy up"});
  const std::string id = agent.id.str();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(agent.tmux_session, std::optional<std::string>(id));
  // A connector host shows up as compute account "cmd:" followed by the host name.
  EXPECT_EQ(agent.compute_account_alias, "cmd:box");

  Recorded rec = recorded(id);
  ASSERT_FALSE(rec.empty()) << wexl({"read", id}).out;
  EXPECT_EQ(rec["program"], std::vector<std::string>{(user_home() / ".local/bin/claude").string()});
  EXPECT_EQ(rec["arg"], (std::vector<std::string>{"--", "tidy up"}));
  EXPECT_EQ(rec["pwd"], std::vector<std::string>{work_.string()});
  EXPECT_TRUE(has(rec["env"], "WEXL_SESSION_ID=" + id));
  EXPECT_TRUE(has(rec["env"], "STANDIN_OUT=" + out_.string()));
  EXPECT_TRUE(
      has(rec["env"], "CLAUDE_CONFIG_DIR=" + (user_home() / ".wexl/profiles/claude/far").string()));
  EXPECT_TRUE(has(rec["env"], "WEXL_DEMO_TOKEN=" + secret_));
  EXPECT_EQ(secret_leak(secret_), "");
  // The session lives in the test's local tmux server.
  EXPECT_TRUE(local_tmux_has(id));

  ASSERT_TRUE(write_line(id, "hello"));
  EXPECT_TRUE(output_has(id, "got:hello"));

  // After the daemon stops, attach must reconnect the same tmux session with input still working.
  stop_daemon();
  Envelope attached = run({"session", "attach", id});
  ASSERT_TRUE(attached.ok) << (attached.error ? attached.error->message : "");
  ASSERT_TRUE(write_line(id, "again"));
  EXPECT_TRUE(output_has(id, "got:again"));

  ASSERT_TRUE(run({"session", "close", id}).ok);
  // close also killed the local tmux session.
  EXPECT_FALSE(local_tmux_has(id));

  // A session killed on the far side answers not_found on the next attach.
  SessionSummary shell = launch({"term", "new", "--target", "box", "--cwd", work_.string()});
  ASSERT_TRUE(shell.tmux_session.has_value());
  ASSERT_TRUE(run({"session", "detach", shell.id.str()}).ok);
  // The kill bypasses the daemon, whose next attach reports the session gone.
  run_process({"/usr/bin/env", "TMUX_TMPDIR=" + tmux_dir_.string(), "tmux", "-L", "wexl",
               "kill-session", "-t", "=" + shell.id.str()});
  Envelope gone = run({"session", "attach", shell.id.str()});
  ASSERT_FALSE(gone.ok);
  EXPECT_EQ(gone.error->message,
            "remote tmux session '" + shell.id.str() + "' no longer exists on 'box'");
}

TEST_F(ConnectorSessions, DirectBranchRunsUnderTheAttachCommand) {
  SessionSummary agent = launch({"agent", "new", "--target", "flat", "--cwd", work_.string(),
                                 "--model-account", "claude:far"});
  const std::string id = agent.id.str();
  ASSERT_FALSE(id.empty());
  // With no tmux on flat's path no tmux session is recorded; the agent runs directly under the
  // attach command.
  EXPECT_FALSE(agent.tmux_session.has_value());
  Recorded rec = recorded(id);
  ASSERT_FALSE(rec.empty()) << wexl({"read", id}).out;
  // No prompt was given, so the agent gets no arguments at all, not even "--".
  EXPECT_TRUE(rec["arg"].empty());
  EXPECT_EQ(rec["pwd"], std::vector<std::string>{work_.string()});
  // The direct branch passes the project directory in WEXL_PROJECT_CWD.
  EXPECT_TRUE(has(rec["env"], "WEXL_PROJECT_CWD=" + work_.string()));
  EXPECT_TRUE(has(rec["env"], "STANDIN_OUT=" + out_.string()));
  EXPECT_TRUE(has(rec["env"], "WEXL_DEMO_TOKEN=" + secret_));
  EXPECT_EQ(secret_leak(secret_), "");
  ASSERT_TRUE(write_line(id, "direct"));
  EXPECT_TRUE(output_has(id, "got:direct"));

  SessionSummary shell = launch({"term", "new", "--target", "flat", "--cwd", work_.string()});
  ASSERT_FALSE(shell.tmux_session.has_value());
  // $((6*7)) prints 42, and here= shows the shell started in work_.
  ASSERT_TRUE(write_line(shell.id.str(), "echo \"here=$(pwd) n=$((6*7))\""));
  EXPECT_TRUE(output_has(shell.id.str(), "here=" + work_.string() + " n=42"));
  ASSERT_TRUE(run({"session", "close", shell.id.str()}).ok);
  // After close, show fails for that session id.
  EXPECT_FALSE(run({"session", "show", shell.id.str()}).ok);
}

// `account login` without --session runs the login in the caller's terminal.
TEST_F(ConnectorSessions, InTerminalLoginThroughTheConnectorAndOnThisMachine) {
  ASSERT_TRUE(
      run({"account", "add", "--kind", "model", "--provider", "claude", "--alias", "claude:term",
           "--login-cmd", "echo \"login-ran cfg=$CLAUDE_CONFIG_DIR\"; exit 0"})
          .ok);
  ASSERT_TRUE(run({"account", "add", "--kind", "model", "--provider", "claude", "--alias",
                   "claude:bad", "--login-cmd", "echo local-ran; exit 4"})
                  .ok);

  // From a script a remote login is refused before anything runs on the far side.
  Envelope piped = run({"account", "login", "claude:term", "--target", "box"});
  // Without a terminal a remote login is refused with code sso_expired, a message naming account
  // and target, and a hint with the command to run in a terminal or the --session alternative.
  ASSERT_FALSE(piped.ok);
  EXPECT_EQ(piped.error->code, ErrorCode::sso_expired);
  EXPECT_EQ(piped.error->message,
            "interactive terminal required to log in to 'claude:term' on 'box'");
  EXPECT_EQ(piped.error->hint,
            "Run in a terminal: wexl account login claude:term --target box (or pass --session)");
  // value_or turns an unexpected success into a default error whose code fails the comparison.
  EXPECT_EQ(run({"account", "login", "nobody"}).error.value_or(StructuredError{}).code,
            ErrorCode::not_found);

  // Starts the CLI under a pseudo-terminal with the test's home, PATH and tmux directory; EXPECT
  // rather than ASSERT because the lambda returns a value, and callers check that value.
  auto in_terminal = [&](std::vector<std::string> args) {
    std::vector<std::string> argv{
        "/usr/bin/env",  "WEXL_HOME=" + home_.root().string(), "HOME=" + user_home().string(),
        "PATH=" + path_, "TMUX_TMPDIR=" + tmux_dir_.string(),  "NO_COLOR=1",
        wexl_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto child = PtyChild::spawn(argv, &error);
    EXPECT_TRUE(child) << error;
    return child;
  };
  auto remote = in_terminal({"account", "login", "claude:term", "--target", "box"});
  ASSERT_TRUE(remote);
  EXPECT_TRUE(remote->read_until("authenticated claude:term", 15000)) << remote->output();
  auto status = remote->wait(5000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << remote->output();
  // The login command ran with the alias's profile path under the local home in its config
  // variable.
  EXPECT_NE(remote->output().find("login-ran cfg=" + user_home().string() +
                                  "/.wexl/profiles/claude/term"),
            std::string::npos)
      << remote->output();
  EXPECT_TRUE(eventually([&] {
    for (const auto& a : snapshot().accounts) {
      if (a.alias == "claude:term") return a.login_state == LoginState::logged_in;
    }
    return false;
  }));

  // A local login that fails leaves the account as it was.
  auto local = in_terminal({"account", "login", "claude:bad", "--target", "LoCaL"});
  // "LoCaL" in mixed case is accepted as this machine: the login command ran locally and printed
  // "local-ran".
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->read_until("exited with status", 15000)) << local->output();
  auto failed = local->wait(5000);
  ASSERT_TRUE(failed.has_value());
  // The login command exited 4, yet the CLI exits 1 after reporting "exited with status".
  EXPECT_TRUE(WIFEXITED(*failed) && WEXITSTATUS(*failed) == 1);
  EXPECT_NE(local->output().find("local-ran"), std::string::npos);
  // A missing account leaves nothing to check.
  for (const auto& a : snapshot().accounts) {
    if (a.alias == "claude:bad") {
      EXPECT_NE(a.login_state, LoginState::logged_in);
    }
  }
}

// staged_login_path returns the path of the last "WEXL_STAGE=DIRECT:" line whose path starts with
// "/tmp/wexl-direct.", or "" when none qualifies. A trailing '\r' is dropped, a later line with a
// path like "/tmp/x" does not replace an earlier good one, and TMUX lines, other names and a ';'
// in the path are not taken.
TEST(StagedLoginPath, TakesTheLastSafeDirectLine) {
  struct Case {
    std::string output;
    std::string path;
  };
  const Case cases[] = {
      {"noise\nWEXL_STAGE=DIRECT:/tmp/wexl-direct.ab12\n", "/tmp/wexl-direct.ab12"},
      {"WEXL_STAGE=DIRECT:/tmp/wexl-direct.a\r\nmore\nlines\n", "/tmp/wexl-direct.a"},
      {"WEXL_STAGE=DIRECT:/tmp/wexl-direct.a\nWEXL_STAGE=DIRECT:/tmp/wexl-direct.b\n",
       "/tmp/wexl-direct.b"},
      {"WEXL_STAGE=DIRECT:/tmp/wexl-direct.ok\nWEXL_STAGE=DIRECT:/tmp/x\n", "/tmp/wexl-direct.ok"},
      {"WEXL_STAGE=DIRECT:/tmp/other.abc\n", ""},
      {"WEXL_STAGE=TMUX:/tmp/wexl-att.abc\n", ""},
      {"WEXL_STAGE=DIRECT:/tmp/wexl-direct.a;rm\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::staged_login_path(c.output), c.path) << c.output;
}

// Login sessions on this machine: a command that exits 0 marks the account logged in and
// revives the targets whose AWS sign-on had expired for its profile; a failing one only ends.
class LoginSessions : public DaemonCli {
 protected:
  // Installs an aws program in the user's ~/.local/bin that writes its arguments and environment
  // to $HOME/aws-ran and exits 0.
  void SetUp() override {
    fs::path bin = user_home() / ".local" / "bin";
    write_program(bin / "aws",
                  "#!/bin/sh\n{ for a in \"$@\"; do echo \"arg=$a\"; done; env | "
                  "sed 's/^/env:/'; } > \"$HOME/aws-ran\"\nexit 0\n");
  }
  void TearDown() override {
    // Adopts the pid from the daemon's lock so stop_all also stops the daemon the CLI started.
    if (auto pid = home_.pid_from_lock()) home_.adopt(*pid);
    home_.stop_all();
  }
  Envelope run(std::vector<std::string> args) {
    // Each call carries AWS_LEAK, which the first test expects to be absent from the login
    // program's environment.
    return call(std::move(args), "", {{"AWS_LEAK", "must-not-reach-the-login"}});
  }
  std::optional<AccountSummary> account(const std::string& alias) {
    for (const auto& a : snapshot().accounts) {
      if (a.alias == alias) return a;
    }
    return std::nullopt;
  }
  HostAvailability availability(const std::string& name) {
    for (const auto& t : snapshot().targets) {
      if (t.display_name == name) return t.availability;
    }
    return host_availability::Unknown{};
  }
};

// A host whose exec command prints the SSO token error and exits 255 is probed into SsoExpired for
// profile "dev", taken from the alias "aws:dev". A local session login then runs "aws sso login
// --profile dev", marks the account logged_in and puts the host back to Unknown.
TEST_F(LoginSessions, ASuccessfulLoginMarksTheAccountAndRevivesExpiredTargets) {
  ASSERT_TRUE(
      run({"account", "add", "--kind", "compute", "--provider", "aws", "--alias", "aws:dev"}).ok);
  ASSERT_TRUE(
      run({"host", "add", "cloud", "--exec-cmd", "echo 'Error loading SSO Token' >&2; exit 255",
           "--attach-cmd", "sh", "--compute-account", "aws:dev"})
          .ok);
  run({"host", "probe", "cloud"});
  ASSERT_EQ(availability("cloud"), HostAvailability(host_availability::SsoExpired{"dev"}));

  Envelope started = run({"account", "login", "aws:dev", "--session"});
  ASSERT_TRUE(started.ok) << (started.error ? started.error->message : "");
  const auto& session = std::get<response_data::Session>(*started.data).value;
  EXPECT_EQ(session.title, "Login \u00b7 aws:dev");
  // Without --target the login session runs on the local host, in the user's home, with no tmux
  // and no model account.
  EXPECT_EQ(session.target_id, local_host_id());
  EXPECT_EQ(session.cwd, user_home().string());
  EXPECT_FALSE(session.tmux_session.has_value());
  EXPECT_FALSE(session.model_account_alias.has_value());

  EXPECT_TRUE(eventually([&] {
    auto a = account("aws:dev");
    return a && a->login_state == LoginState::logged_in;
  }));
  EXPECT_TRUE(eventually(
      [&] { return std::holds_alternative<host_availability::Unknown>(availability("cloud")); }));
  std::string ran = read_file(user_home() / "aws-ran");
  // The four arguments must appear as consecutive record lines, in this order.
  EXPECT_NE(ran.find("arg=sso\narg=login\narg=--profile\narg=dev\n"), std::string::npos) << ran;
  EXPECT_EQ(ran.find("AWS_LEAK"), std::string::npos);  // AWS variables are removed
}

TEST_F(LoginSessions, AFailedLoginOnlyEndsItsSession) {
  ASSERT_TRUE(run({"account", "add", "--kind", "model", "--provider", "claude", "--alias",
                   "claude:x", "--login-cmd", "exit 3"})
                  .ok);
  // The same key with the same parameters returns the same session; the same key with another
  // parameter such as --cwd is refused as idempotency_conflict.
  Envelope started = run({"account", "login", "claude:x", "--session", "--idempotency-key", "l1"});
  ASSERT_TRUE(started.ok) << (started.error ? started.error->message : "");
  const auto& session = std::get<response_data::Session>(*started.data).value;
  EXPECT_EQ(session.model_account_alias, std::optional<std::string>("claude:x"));
  // The same key replays the same session; other parameters with it conflict.
  Envelope again = run({"account", "login", "claude:x", "--session", "--idempotency-key", "l1"});
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(std::get<response_data::Session>(*again.data).value.id, session.id);
  Envelope other = run(
      {"account", "login", "claude:x", "--session", "--idempotency-key", "l1", "--cwd", "/tmp"});
  ASSERT_FALSE(other.ok);
  EXPECT_EQ(other.error->code, ErrorCode::idempotency_conflict);
  // The session ends as Exited with the command's status, 3.
  EXPECT_TRUE(eventually([&] {
    auto shown = run({"session", "show", session.id.str()});
    return shown.ok && std::get<response_data::Session>(*shown.data).value.lifecycle ==
                           SessionLifecycle(session_lifecycle::Exited{3});
  }));
  EXPECT_NE(account("claude:x")->login_state, LoginState::logged_in);

  // An account without any login command, and one that does not exist.
  ASSERT_TRUE(
      run({"account", "add", "--kind", "compute", "--provider", "ssh", "--alias", "ssh:me"}).ok);
  Envelope none = run({"account", "login", "ssh:me", "--session"});
  ASSERT_FALSE(none.ok);
  // A compute account with no login command is refused with a message and a hint naming the config
  // command.
  EXPECT_EQ(none.error->message, "account 'ssh:me' has no interactive login command configured");
  EXPECT_EQ(none.error->hint,
            "Configure one in Settings -> Accounts or via: wexl account config ssh:me "
            "--login-cmd \"<command>\"");
  Envelope unknown = run({"account", "login", "nobody", "--session", "--idempotency-key", "k1"});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error->code, ErrorCode::not_found);
  // A request refused as not_found leaves no idempotency row under its key.
  EXPECT_EQ(idempotency_rows("account_login_session", "k1"), 0);
}

}  // namespace
}  // namespace wexl::testing
