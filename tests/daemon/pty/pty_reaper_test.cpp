/*
 * Tests reap_child and exit_code_of_status on real forked children. A ChildSlot holds a
 * ChildProcess, a pid plus an optional known wait status. Handing the slot over kills and waits
 * for the child, unless its status is already known, and records the exit code in
 * code_when_reaped. A slot that goes out of scope hands its child over the same way. Killed
 * children report 128 plus the signal number, so SIGKILL gives 137.
 */
#include "daemon/pty/pty_reaper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "daemon/pty_probe.h"
#include "daemon/sys/process_signals.h"

namespace wexl {
namespace {

using namespace std::chrono_literals;
using testing::process_exists;
using testing::process_state;
using testing::wait_until;

// A child of the test process that ignores every signal it can and waits; only async-signal-
// safe calls run after the fork.
pid_t fork_stubborn_child() {
  // SIGKILL and SIGSTOP cannot be ignored, so the loop leaves only those able to end or stop the
  // child.
  pid_t pid = ::fork();
  if (pid == 0) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &ignore, nullptr);
    for (;;) ::pause();
  }
  return pid;
}

// The child calls _exit at once, so it becomes a zombie until waited for.
pid_t fork_exiting_child(int code) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(code);
  return pid;
}

// Used when a test leaves a child running. Killing it and waiting for it leaves no process or
// zombie behind for later tests.
void collect(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

class PtyReaperTest : public ::testing::Test {
 protected:
  // ignore_sigpipe runs before each test.
  void SetUp() override { ignore_sigpipe(); }
};

TEST_F(PtyReaperTest, KillsAndWaitsForAChildThatIgnoresOtherSignals) {
  pid_t pid = fork_stubborn_child();
  ASSERT_GT(pid, 0);
  // State 'S' means the child sleeps in pause, which it reaches only after installing its ignore
  // handlers. Signals sent earlier could still kill it.
  ASSERT_TRUE(wait_until([&] { return process_state(pid) == 'S'; }, 30s));
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGINT);
  ::kill(pid, SIGHUP);
  // The pause gives the three signals time to act, and the child must survive all of them for the
  // test to mean anything.
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(process_exists(pid));

  // The expected code is 137 = 128 + 9, the SIGKILL signal number.
  ChildSlot slot(ChildProcess{pid, std::nullopt});
  reap_child(slot);
  EXPECT_FALSE(slot.child.has_value());
  EXPECT_EQ(slot.code_when_reaped, 137);
  // Gone entirely: killed and waited for, so not even a zombie is left.
  EXPECT_TRUE(wait_until([&] { return !process_exists(pid); }, 30s));
}

// An empty slot records no code. Once reaped, the slot's child is cleared, so the second hand-over
// has nothing to do and leaves the reset code empty.
TEST_F(PtyReaperTest, HandingOverTwiceOrAnEmptySlotDoesNothing) {
  ChildSlot empty;
  reap_child(empty);
  EXPECT_FALSE(empty.code_when_reaped.has_value());

  pid_t pid = fork_stubborn_child();
  ASSERT_GT(pid, 0);
  ChildSlot slot(ChildProcess{pid, std::nullopt});
  reap_child(slot);
  slot.code_when_reaped.reset();
  reap_child(slot);
  EXPECT_FALSE(slot.code_when_reaped.has_value());
  EXPECT_TRUE(wait_until([&] { return !process_exists(pid); }, 30s));
}

TEST_F(PtyReaperTest, AChildThatExitedByItselfIsWaitedForAndKeepsItsCode) {
  pid_t pid = fork_exiting_child(5);
  ASSERT_GT(pid, 0);
  // 'Z' shows the child has already exited and waits as a zombie, so the reaper must only collect
  // it.
  ASSERT_TRUE(wait_until([&] { return process_state(pid) == 'Z'; }, 30s));

  ChildSlot slot(ChildProcess{pid, std::nullopt});
  reap_child(slot);
  EXPECT_EQ(slot.code_when_reaped, 5);
  EXPECT_TRUE(wait_until([&] { return !process_exists(pid); }, 30s));
}

// A status of 0 is given though the child runs, so the test can tell whether the reaper signals it
// or calls wait on it.
TEST_F(PtyReaperTest, AChildWhoseStatusIsKnownIsNeitherSignalledNorWaitedAgain) {
  // The status is marked known although the process still runs: the reaper must leave it be.
  pid_t pid = fork_stubborn_child();
  ASSERT_GT(pid, 0);
  ChildSlot slot(ChildProcess{pid, /*status=*/0});
  reap_child(slot);
  EXPECT_EQ(slot.code_when_reaped, 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(process_exists(pid));
  // A zombie would mean the child had been killed but not waited for.
  EXPECT_NE(process_state(pid), 'Z');
  // collect removes the still-running child, since the reaper left it alone.
  collect(pid);
}

// The slot's destructor alone must make the stubborn child disappear.
TEST_F(PtyReaperTest, ADroppedSlotHandsItsChildToTheReaper) {
  pid_t pid = fork_stubborn_child();
  ASSERT_GT(pid, 0);
  { ChildSlot slot(ChildProcess{pid, std::nullopt}); }
  EXPECT_TRUE(wait_until([&] { return !process_exists(pid); }, 30s));
}

// A normal exit keeps its code, and death by SIGKILL maps to 128 + 9 = 137.
TEST_F(PtyReaperTest, ExitCodesOfWaitStatuses) {
  pid_t exited = fork_exiting_child(3);
  pid_t killed = fork_stubborn_child();
  ASSERT_GT(exited, 0);
  ASSERT_GT(killed, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(exited, &status, 0), exited);
  EXPECT_EQ(exit_code_of_status(status), 3);
  ::kill(killed, SIGKILL);
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  EXPECT_EQ(exit_code_of_status(status), 137);
}

}  // namespace
}  // namespace wexl
