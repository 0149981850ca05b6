// Running external commands under a deadline, the search path given to children, and the
// connector runners' failure reading.

#include "ssh/child.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "ssh/connector.h"
#include "ssh/search_path.h"
#include "ssh/shell_child.h"
#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl::ssh::transport {
namespace {

using Clock = std::chrono::steady_clock;

// The pid a script wrote into `pidfile`, or 0.
pid_t read_pid(const std::filesystem::path& pidfile) {
  pid_t pid = 0;
  // An empty or missing file leaves pid at 0, which the callers' ASSERT_GT rejects before it is
  // used.
  std::ifstream(pidfile) >> pid;
  return pid;
}

// Whether `pid` ends (collected or not) within two seconds: killed, not merely orphaned.
bool ends_soon(pid_t pid) {
  // The pid is not this process's child, so it is polled with process_ended for up to 2000 ms
  // rather than collected here.
  return testing::wait_until([&] { return testing::process_ended(pid); }, 2000);
}

// Bounded only against the deadline: how soon a command starts and ends is the machine's.
TEST(OutputWithDeadline, QuickCommandReturnsWhenItEndsNotAtTheDeadline) {
  auto start = Clock::now();
  auto out =
      output_with_deadline(sh("printf 'out\\0put'; printf err >&2; exit 3"), std::nullopt, 60);
  // The outer result says the child started (a start failure is an error there); the inner one is
  // empty when the deadline cut the run short, as the timeout test shows.
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->has_value());
  // 20 s is a third of the 60 s deadline, so a return driven by the deadline fails while a slow
  // machine still passes.
  EXPECT_LT(seconds_since(start), 20.0) << "waited for the deadline";
  // The explicit length 7 keeps the NUL byte that printf's \0 writes, so output is compared as raw
  // bytes, not as a C string.
  EXPECT_EQ((*out)->out, std::string("out\0put", 7));
  EXPECT_EQ((*out)->err, "err");
  EXPECT_EQ((*out)->exit_code(), 3);
  EXPECT_FALSE((*out)->success());
}

TEST(OutputWithDeadline, SignalledChildHasNoExitCode) {
  // The shell sends itself SIGKILL, so the child ends by signal and exit_code() has no number to
  // give.
  auto out = output_with_deadline(sh("kill -9 $$"), std::nullopt, 5);
  ASSERT_TRUE(out && *out);
  EXPECT_EQ((*out)->exit_code(), std::nullopt);
}

TEST(OutputWithDeadline, EnvironmentOverridesAndNoStdinWithoutInput) {
  // A is set only in this process and reaches the child by inheritance; B is set here to "old" and
  // must come out as the value from command.env.
  testing::ScopedEnv inherited("WEXL_CHILD_TEST_A", "inherited");
  testing::ScopedEnv replaced("WEXL_CHILD_TEST_B", "old");
  // The `cat` between the echoes would block until the deadline if standard input were left open;
  // the expected output shows it reads end of file at once when no input is given.
  ChildCommand command = sh("echo \"$WEXL_CHILD_TEST_A $WEXL_CHILD_TEST_B\"; cat; echo done");
  command.env = {{"WEXL_CHILD_TEST_B", "new"}};
  auto out = output_with_deadline(command, std::nullopt, 5);
  ASSERT_TRUE(out && *out);
  EXPECT_EQ((*out)->out, "inherited new\ndone\n");
}

TEST(OutputWithDeadline, LargeInputEchoedBackWithoutDeadlock) {
  // 6 MiB is far more than a pipe holds, so writing all input before reading any output would
  // block both sides; the 20 s deadline turns such a deadlock into a failure.
  std::string input(6 * 1024 * 1024, 'x');
  // A letter every 4096 bytes, chosen by offset (i = 4096 gives 'a' + 14, 'o'), makes a shifted,
  // dropped or repeated block show as a mismatch.
  for (size_t i = 0; i < input.size(); i += 4096) input[i] = static_cast<char>('a' + i % 26);
  auto out = output_with_deadline(ChildCommand{"cat", {}, {}}, input, 20);
  ASSERT_TRUE(out && *out);
  EXPECT_TRUE((*out)->success());
  EXPECT_EQ((*out)->out.size(), input.size());
  // Compared inside EXPECT_TRUE so a failure does not print two 6 MiB strings.
  EXPECT_TRUE((*out)->out == input);
}

TEST(OutputWithDeadline, ChildThatIgnoresInputDoesNotKillTheCaller) {
  // The child exits without reading, so writes into its closed input pipe raise SIGPIPE in the
  // caller unless it is handled; passing shows the caller survives and still reports success.
  std::string input(4 * 1024 * 1024, 'y');
  auto out = output_with_deadline(sh("exit 0"), input, 5);
  ASSERT_TRUE(out && *out);
  EXPECT_TRUE((*out)->success());
}

TEST(OutputWithDeadline, TimeoutKillsTheWholeProcessGroup) {
  testing::TempDir dir;
  auto pidfile = dir.path() / "grandchild";
  auto start = Clock::now();
  // The grandchild keeps the output pipe open; only a group kill ends it.
  auto out = output_with_deadline(
      sh("echo printed; sleep 30 & echo $! > '" + pidfile.string() + "'; wait"), std::nullopt, 1);
  double elapsed = seconds_since(start);
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->has_value());
  // 0.95 rather than 1.0 allows for clock granularity while still showing the run was not ended
  // before its 1 s deadline.
  EXPECT_GE(elapsed, 0.95);
  // Were only the shell killed, the backgrounded `sleep 30` would hold the output pipe and the
  // call would return only after about 30 s.
  EXPECT_LT(elapsed, 20.0) << "waited for the grandchild";
  pid_t grandchild = read_pid(pidfile);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(ends_soon(grandchild));
}

// Each stream keeps exactly its limit. Past it, standard output ends the run; standard error is
// read on and dropped, so the child still finishes its work.
TEST(OutputWithDeadline, EachStreamKeepsExactlyItsLimit) {
  const OutputLimits limits{.out_bytes = 100, .err_bytes = 10};
  // %0100d pads 0 to exactly 100 digits, meeting the limit; %0101d gives 101, one byte over. The
  // last row writes 1,000,000 bytes of "e\n" to standard error, of which the first 10 (five lines)
  // are kept, and the shell still reaches `echo finished`.
  struct Case {
    std::string script;
    std::string out, err;
    bool overflowed;
  } cases[] = {
      {"printf %0100d 0", std::string(100, '0'), "", false},
      {"printf %0101d 0", std::string(100, '0'), "", true},
      {"printf %010d 0 >&2", "", std::string(10, '0'), false},
      {"yes e | head -c 1000000 >&2; echo finished", "finished\n", "e\ne\ne\ne\ne\n", false},
  };
  for (const auto& c : cases) {
    // The 120 s deadline is far off, so only the limits decide each outcome.
    auto out = output_with_deadline(sh(c.script), std::nullopt, 120, limits);
    ASSERT_TRUE(out && *out) << c.script;
    EXPECT_EQ((*out)->out, c.out) << c.script;
    EXPECT_EQ((*out)->err, c.err) << c.script;
    EXPECT_EQ((*out)->out_overflowed, c.overflowed) << c.script;
    // In these rows success() is false exactly when standard output overflowed.
    EXPECT_EQ((*out)->success(), !c.overflowed) << c.script;
  }
}

TEST(OutputWithDeadline, EndlessOutputStopsTheWholeGroupAtTheLimitNotAtTheDeadline) {
  testing::TempDir dir;
  auto pidfile = dir.path() / "helper";
  // `yes` writes forever; the backgrounded sleep is another member of the group, and its survival
  // would show only the shell was stopped.
  auto out = output_with_deadline(sh("sleep 60 & echo $! > '" + pidfile.string() + "'; yes"),
                                  std::nullopt, 120);
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->has_value()) << "ran to the deadline instead of stopping at the limit";
  EXPECT_TRUE((*out)->out_overflowed);
  EXPECT_FALSE((*out)->success());
  // No limits are passed, so the default cap kMaxOutputBytes applies and exactly that many bytes
  // are kept.
  EXPECT_EQ((*out)->out.size(), kMaxOutputBytes);
  EXPECT_TRUE((*out)->out.starts_with("y\ny\n"));
  pid_t helper = read_pid(pidfile);
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(ends_soon(helper)) << "the group was not stopped";
}

TEST(OutputWithDeadline, StartFailureIsAnIoError) {
  // A path that does not exist fails before any child runs, so the outer result carries an Io
  // error instead of an output.
  auto out = output_with_deadline(ChildCommand{"/nonexistent/program", {}, {}}, std::nullopt, 5);
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().as<SshError::Io>());
}

TEST(OutputWithDeadline, ChildStartsWithNoSignalIgnoredOrBlocked) {
  // What the daemon may have inherited, here on the calling thread and process.
  struct sigaction ignore = {};
  // The old handlers are saved so they are put back right after the call; leaving SIGINT and
  // SIGHUP ignored would carry into later tests in this process.
  struct sigaction saved_int = {};
  struct sigaction saved_hup = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &saved_int);
  ::sigaction(SIGHUP, &ignore, &saved_hup);
  // The signal mask is per thread, and this is the thread that starts the child, so the block is
  // what a child could inherit.
  sigset_t blocked, saved_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigaddset(&blocked, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask);
  auto out =
      output_with_deadline(sh("grep -E '^Sig(Ign|Blk)' /proc/self/status"), std::nullopt, 30);
  ::pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  ::sigaction(SIGINT, &saved_int, nullptr);
  ::sigaction(SIGHUP, &saved_hup, nullptr);
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->has_value());
  unsigned long long blocked_mask = 0, ignored_mask = 0;
  // Whitespace in the format skips the line break between the two lines; SigBlk comes before
  // SigIgn in /proc status, hence this order.
  ASSERT_EQ(
      std::sscanf((*out)->out.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked_mask, &ignored_mask),
      2)
      << (*out)->out;
  EXPECT_EQ(blocked_mask, 0u);
  // The C library's spawn leaves the signals it keeps for itself (32 up to SIGRTMIN, which no
  // program of it can see) ignored; every other one is at its default.
  unsigned long long library_own = 0;
  // Signal n is bit n-1 in the /proc masks, so with glibc's usual SIGRTMIN of 34 this sets the
  // bits for signals 32 and 33.
  for (int sig = 32; sig < SIGRTMIN; ++sig) library_own |= 1ull << (sig - 1);
  // Only bits outside that set must be clear, so SIGINT and SIGHUP, ignored above, must be back at
  // their default in the child.
  EXPECT_EQ(ignored_mask & ~library_own, 0u) << (*out)->out;
}

TEST(AugmentedEnvPath, Table) {
  // A nullopt path or home leaves that variable unset for the row.
  struct Case {
    std::optional<std::string> path, home;
    std::string expected;
  } cases[] = {
      {std::nullopt, "/Users/u",
       "/usr/bin:/bin:/usr/sbin:/sbin:/Users/u/.local/bin:/Users/u/.cargo/bin:/Users/u/.ascii/"
       "bin:/opt/homebrew/bin:/usr/local/bin"},
      {"/opt/homebrew/bin/:/bin", std::nullopt, "/opt/homebrew/bin/:/bin:/usr/local/bin"},
      {"", std::nullopt, "/usr/bin:/bin:/usr/sbin:/sbin:/opt/homebrew/bin:/usr/local/bin"},
      {"/usr//local/bin::/opt/homebrew/bin", "", "/usr//local/bin::/opt/homebrew/bin"},
      {"/bin", "/h/",
       "/bin:/h/.local/bin:/h/.cargo/bin:/h/.ascii/bin:/opt/homebrew/bin:/usr/local/bin"},
      {"/bin", "/odd:home", "/bin"},
  };
  // From the rows: an unset or empty PATH starts from /usr/bin:/bin:/usr/sbin:/sbin; a non-empty
  // HOME adds its .local/bin, .cargo/bin and .ascii/bin without doubling a trailing slash;
  // /opt/homebrew/bin and /usr/local/bin close the list unless already present, where a trailing
  // or doubled slash still counts as present; a HOME containing ':' leaves PATH as it is.
  for (const auto& c : cases) {
    testing::ScopedEnv path("PATH", c.path);
    testing::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(augmented_env_path(), c.expected);
  }
}

TEST(ResolveSshBinary, FirstRegularFileOnThePath) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "a" / "ssh");  // a directory does not count
  // A regular file counts even without the execute bit, so b/ssh is chosen over the a/ssh
  // directory.
  dir.write("b/ssh", "not even executable");
  testing::ScopedEnv path("PATH", (dir.path() / "a").string() + ":" + (dir.path() / "b").string());
  EXPECT_EQ(resolve_ssh_binary(), (dir.path() / "b" / "ssh").string());
  // This PATH setting shadows the first one while both live; they are undone in reverse order.
  testing::ScopedEnv empty("PATH", "/nonexistent");
  testing::ScopedEnv home("HOME", "/nonexistent");
  // /usr/local/bin is always appended; fall back when nothing qualifies.
  if (!std::filesystem::exists("/usr/local/bin/ssh")) {
    EXPECT_EQ(resolve_ssh_binary(), "/usr/bin/ssh");
  }
}

TEST(RunCommandRemote, ScriptArrivesOnStdinWithSearchPath) {
  // With the variable unset here, the "1" in the output must come from the runner itself.
  testing::ScopedEnv plim("PLIM_NO_UPDATE", std::nullopt);
  // The exec command is trimmed before running, and the script is fed on its standard input; "box"
  // only labels errors.
  auto out = run_command_remote("box", "  sh  ", std::nullopt,
                                "read line; echo \"[$line] $PLIM_NO_UPDATE\"; echo rest");
  ASSERT_TRUE(out.has_value()) << out.error().message();
  // `read` sees end of file, not the rest of the script.
  EXPECT_EQ(out->out, "[] 1\nrest\n");
}

TEST(RunCommandRemote, Failures) {
  // From the rows: an exec of only whitespace is refused before running; detail is the trimmed
  // standard error, or the trimmed standard output when there is none; the SSO message becomes
  // SsoExpired naming the profile passed in; a command killed by signal gives code None and an
  // empty detail.
  struct Case {
    std::string exec, script, debug;
  } cases[] = {
      {" \t ", "true",
       R"(CommandFailed { host: "box", code: None, detail: "exec_cmd cannot be empty" })"},
      {"sh", "echo '  only stdout  '; exit 1",
       R"(CommandFailed { host: "box", code: Some(1), detail: "only stdout" })"},
      {"sh", "echo out; echo ' err ' >&2; exit 4",
       R"(CommandFailed { host: "box", code: Some(4), detail: "err" })"},
      {"sh", "echo 'Error loading SSO Token' >&2; exit 1", R"(SsoExpired { profile: "ssm" })"},
      {"kill -9 $$", "true", R"(CommandFailed { host: "box", code: None, detail: "" })"},
  };
  for (const auto& c : cases) {
    auto out = run_command_remote("box", c.exec, std::string("ssm"), c.script);
    ASSERT_FALSE(out.has_value()) << c.script;
    // debug() renders the error in a fixed text form, so these strings also pin field order and
    // quoting.
    EXPECT_EQ(out.error().debug(), c.debug);
  }
}

// Output without end fails the run at once naming the limit; a flood of standard error fails
// as the command's own failure, quoting only the start.
TEST(RunCommandRemote, FloodsAreBounded) {
  // The same message comes from both the script runner and the lifecycle hook when standard output
  // passes its cap.
  const std::string stopped =
      R"(CommandFailed { host: "box", code: None, detail: "the command printed more than 16 MiB )"
      R"(on standard output and was stopped" })";
  // `yes` as the exec command ignores the script on its input and floods standard output.
  auto script = run_command_remote("box", "yes", std::nullopt, "true");
  ASSERT_FALSE(script.has_value());
  EXPECT_EQ(script.error().debug(), stopped);
  auto hook = run_lifecycle_hook("box", "yes", std::nullopt);
  ASSERT_FALSE(hook.has_value());
  EXPECT_EQ(hook.error().debug(), stopped);

  // 20,000,000 bytes of standard error pass the error cap; the run is not stopped, so the exit
  // code 5 is still reported.
  auto err = run_command_remote("box", "yes e | head -c 20000000 >&2; exit 5", std::nullopt, "");
  ASSERT_FALSE(err.has_value());
  auto* failed = err.error().as<SshError::CommandFailed>();
  ASSERT_NE(failed, nullptr) << err.error().debug();
  EXPECT_EQ(failed->code, 5);
  EXPECT_LE(failed->detail.size(), kMaxErrorBytes);
  // The lower bound leaves room for a couple of bytes lost to trimming at the cut end.
  EXPECT_GE(failed->detail.size(), kMaxErrorBytes - 2);
  EXPECT_TRUE(failed->detail.starts_with("e\ne\n"));
}

TEST(RunLifecycleHook, RunsTheCommandWithoutInput) {
  // `cat` ends at once only if the hook's standard input is closed or empty; otherwise it would
  // block.
  auto ok = run_lifecycle_hook("box", "cat; echo provisioned", std::nullopt);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->out, "provisioned\n");
  // A blank hook is refused with its own message, not the script runner's exec_cmd one.
  auto empty = run_lifecycle_hook("box", "   ", std::nullopt);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(
      empty.error().debug(),
      R"(CommandFailed { host: "box", code: None, detail: "lifecycle hook command cannot be empty" })");
  // A refused connection on standard error is read as Disconnected rather than as CommandFailed.
  auto refused =
      run_lifecycle_hook("box", "echo 'connect: Connection refused' >&2; exit 2", std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().as<SshError::Disconnected>());
}

}  // namespace
}  // namespace wexl::ssh::transport
