// Processes a command leaves running with its output pipes: the call returns when the command
// ends, what they go on writing is read and dropped by one thread for the whole process, and a
// flood is cut off so its writer ends.

#include "ssh/leftover_drain.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "ssh/child.h"
#include "ssh/shell_child.h"
#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl::ssh::transport {
namespace {

using Clock = std::chrono::steady_clock;

// How many entries a directory of /proc/self has: threads in "task", descriptors in "fd".
size_t proc_self_entries(const char* dir) {
  auto it = std::filesystem::directory_iterator(std::string("/proc/self/") + dir);
  return static_cast<size_t>(std::distance(it, std::filesystem::directory_iterator()));
}

// Each command leaves a writer that prints a line every 100 ms into the output it inherited;
// the call returns as its command ends, and the writer goes on printing long after.
TEST(LeftoverDrain, WritersLeftRunningGoOnWritingAfterTheCallReturns) {
  testing::TempDir dir;
  testing::LeftBehind left{dir.path() / "left"};
  struct Case {
    std::string name;
    std::string script;  // `%` stands for the writer's command
    uint64_t timeout_secs;
    bool answers;     // the call returns an output rather than none at its deadline
    std::string out;  // the start of what the call returns
  } cases[] = {
      {"stays in the group", "echo early; % & exit 0", 60, true, "early\n"},
      {"burst under the budget first",
       "echo early; { head -c " + std::to_string(kLeftoverFloodBytes * 3 / 4) +
           " /dev/zero; %; } & exit 0",
       60, true, "early\n"},
      {"writes to standard error", "echo early; % >&2 & exit 0", 60, true, "early\n"},
      // The group is stopped at the deadline or at the output limit; one that left it is not.
      {"left the group, call timed out", "echo early; setsid % & sleep 60", 1, false, ""},
      {"left the group, call overflowed", "setsid % & yes", 60, true, ""},
  };
  for (const auto& c : cases) {
    const auto side = dir.path() / (std::to_string(&c - cases) + ".count");
    const size_t earlier = left.pids().size();
    std::string script = c.script;
    script.replace(script.find('%'), 1, testing::steady_writer(left, side));
    auto start = Clock::now();
    auto out = output_with_deadline(sh(script), std::nullopt, c.timeout_secs);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_LT(seconds_since(start), 30.0) << "waited for the writer: " << c.name;
    ASSERT_EQ(out->has_value(), c.answers) << c.name;
    if (c.answers) EXPECT_TRUE((*out)->out.starts_with(c.out)) << c.name;

    ASSERT_TRUE(testing::eventually([&] { return left.pids().size() > earlier; })) << c.name;
    pid_t writer = left.pids().back();
    size_t at_return = testing::line_count(side);
    EXPECT_TRUE(testing::eventually([&] {
      return testing::line_count(side) > at_return + 30 || testing::process_ended(writer);
    })) << c.name;
    EXPECT_GT(testing::line_count(side), at_return + 30)
        << "the writer stopped writing: " << c.name;
    EXPECT_FALSE(testing::process_ended(writer)) << "the writer ended: " << c.name;
    testing::kill_with_group(writer);
  }
}

// Writers that print without pause are drained only up to the flood budget: then their pipe is
// closed and they end at their next write, and once nothing is left to drain the thread leaves.
TEST(LeftoverDrain, AFloodIsCutOffAndItsWriterEnds) {
  testing::TempDir dir;
  testing::LeftBehind left{dir.path() / "left"};
  const std::string record = " & echo $! >> '" + left.file.string() + "')";
  const size_t threads = proc_self_entries("task");
  const size_t fds = proc_self_entries("fd");
  const std::string cases[] = {
      "(yes >&2" + record + "; echo early",
      "echo early; (yes" + record,
      // Starts printing only once the command has ended, so what it prints is never the answer.
      "echo early; ({ while kill -0 $$ 2>/dev/null; do sleep 0.01; done; exec yes; }" + record,
  };
  for (const auto& script : cases) {
    const size_t earlier = left.pids().size();
    auto out = output_with_deadline(sh(script), std::nullopt, 60);
    ASSERT_TRUE(out && *out) << script;
    EXPECT_EQ((*out)->out.substr(0, 6), "early\n") << script;
    EXPECT_LE(proc_self_entries("task"), threads + 1) << script;
    auto pids = left.pids();
    ASSERT_EQ(pids.size(), earlier + 1) << script;
    EXPECT_TRUE(testing::eventually([&] { return testing::process_ended(pids.back()); }))
        << "a flood is still drained: " << script;
  }
  EXPECT_TRUE(testing::eventually([&] {
    return proc_self_entries("task") == threads && proc_self_entries("fd") == fds;
  })) << "the drain keeps a thread or a descriptor with nothing to drain: "
      << proc_self_entries("task") << " threads, " << threads << " before; "
      << proc_self_entries("fd") << " descriptors, " << fds << " before";
}

// Every call leaves a sleeper holding both output pipes: all of them are drained by one thread,
// none is stopped, and when they end the drain lets their pipes go and its thread leaves.
TEST(LeftoverDrain, ManyCallsShareOneThread) {
  testing::TempDir dir;
  testing::LeftBehind left{dir.path() / "left"};
  const std::string record = " & echo $! >> '" + left.file.string() + "')";
  const std::string input(1024 * 1024, 'i');
  const size_t threads = proc_self_entries("task");
  const size_t fds = proc_self_entries("fd");
  for (int i = 0; i < 20; ++i) {
    // Half of them also keep standard input open with input still unwritten.
    auto out = i % 2 == 0
                   ? output_with_deadline(sh("echo early; (sleep 1000" + record + "; exit 0"),
                                          std::nullopt, 60)
                   : output_with_deadline(sh("(sleep 1000" + record + "; echo early"), input, 60);
    ASSERT_TRUE(out && *out) << i;
    EXPECT_EQ((*out)->out, "early\n") << i;
    EXPECT_TRUE((*out)->success()) << i;
    EXPECT_LE(proc_self_entries("task"), threads + 1) << "call " << i;
  }
  auto pids = left.pids();
  ASSERT_EQ(pids.size(), 20u);
  for (pid_t pid : pids) EXPECT_FALSE(testing::process_ended(pid)) << "stopped though left";
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  EXPECT_TRUE(testing::eventually([&] {
    return proc_self_entries("task") == threads && proc_self_entries("fd") == fds;
  })) << proc_self_entries("task")
      << " threads, " << threads << " before; " << proc_self_entries("fd") << " descriptors, "
      << fds << " before";
}

// The common case: what a command leaves is gone when it ends, and the call leaves no thread and
// no descriptor behind it.
TEST(LeftoverDrain, ACallThatLeavesNothingRunningStartsNoThread) {
  const size_t threads = proc_self_entries("task");
  const size_t fds = proc_self_entries("fd");
  const std::string scripts[] = {"echo out; echo err >&2", "yes | head -c 1000000 >&2", "cat",
                                 "kill -9 $$"};
  for (const auto& script : scripts) {
    auto out = output_with_deadline(sh(script), std::string(100000, 'i'), 60);
    ASSERT_TRUE(out && *out) << script;
    EXPECT_EQ(proc_self_entries("task"), threads) << script;
    EXPECT_EQ(proc_self_entries("fd"), fds) << script;
  }
}

}  // namespace
}  // namespace wexl::ssh::transport
