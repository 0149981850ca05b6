/*
 * Runs PtyHandle end to end. Each test spawns a real child on a pseudo-terminal and watches the
 * events a RecordingSink receives: output chunks with running end offsets, attention reports for
 * bells, and a final exit code. The tests cover input through write_bytes, whether written at once
 * or queued, refusal with queue_full or closed, resize, environment and working-directory setup,
 * and PATH lookup. They also cover spawn errors, ending on drop with or without kill_on_drop, and
 * the 2 s grace before a lingering child is killed. Leak checks count descriptors, threads and
 * children before and after.
 */
#include "daemon/pty/pty.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "daemon/pty_probe.h"
#include "daemon/sys/process_signals.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

using namespace std::chrono_literals;
using testing::RecordingSink;
using testing::SinkEvent;
using testing::wait_until;
using Clock = std::chrono::steady_clock;

// Passed to every spawn, and each sink event must carry it back.
constexpr uint64_t kToken = 42;

SessionId test_session() { return *SessionId::parse("ses_pty_test"); }

// Runs the script through sh -c from the root directory, with every other spec field left at its
// default.
PtySpawnSpec shell(std::string script) {
  PtySpawnSpec spec;
  spec.program = "sh";
  spec.args = {"-c", std::move(script)};
  spec.cwd = "/";
  return spec;
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A spawned session with its recording sink.
struct Session {
  // Shared, so the sink can outlive the handle and still be read after a drop.
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::optional<PtyHandle> handle;
};

// EXPECT rather than ASSERT, since ASSERT cannot return from a function that returns a value. On
// failure the handle stays empty, and callers ASSERT on it.
Session start(const PtySpawnSpec& spec, bool kill_on_drop = true) {
  Session session;
  auto handle = PtyHandle::spawn(test_session(), kToken, spec, kill_on_drop, session.sink);
  EXPECT_TRUE(handle.has_value()) << pty_error_text(handle.error());
  if (handle) session.handle.emplace(std::move(*handle));
  return session;
}

// Descriptors, threads and children of the test process, for leak checks.
struct ResourceCounts {
  // The default member initializers take the counts when the object is built, so declaring one
  // records a snapshot.
  int fds = testing::open_fd_count();
  int threads = testing::thread_count_without_reaper();
  size_t children = testing::child_pids().size();
};

// Each count is polled for up to 30 s, since threads and children may end only some time after
// their handle is gone.
void expect_back_to(const ResourceCounts& before) {
  EXPECT_TRUE(wait_until([&] { return testing::open_fd_count() == before.fds; }, 30s))
      << "descriptors: " << testing::open_fd_count() << " vs " << before.fds;
  EXPECT_TRUE(
      wait_until([&] { return testing::thread_count_without_reaper() == before.threads; }, 30s))
      << "threads: " << testing::thread_count_without_reaper() << " vs " << before.threads;
  EXPECT_TRUE(wait_until([&] { return testing::child_pids().size() == before.children; }, 30s))
      << "children left: " << testing::child_pids().size();
}

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override { ignore_sigpipe(); }
  // Every session of a test has ended its threads before the next test takes its counts.
  void TearDown() override {
    // The wait comes before join_session_threads, so the next test's resource snapshot does not
    // count threads left over from this one.
    EXPECT_TRUE(wait_until([] { return testing::session_thread_count() == 0; }, 60s))
        << testing::session_thread_count() << " session threads left";
    join_session_threads();
  }
};

TEST_F(PtyTest, ReportsExitCodesOfNormalExitAndSignals) {
  struct Case {
    const char* script;
    int32_t code;
  };
  // Signal deaths report 128 plus the signal number: SIGTERM is 15, giving 143, and SIGKILL is 9,
  // giving 137.
  const Case cases[] = {
      {"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 143}, {"kill -KILL $$", 137}};
  std::vector<Session> sessions;
  // All four are started before any is awaited, so the sessions run at the same time.
  for (const auto& c : cases) sessions.push_back(start(shell(c.script)));
  for (size_t i = 0; i < sessions.size(); ++i) {
    ASSERT_TRUE(sessions[i].handle) << cases[i].script;
    EXPECT_EQ(sessions[i].sink->wait_for_exit(), cases[i].code) << cases[i].script;
    EXPECT_EQ(sessions[i].handle->exit_code(), cases[i].code) << cases[i].script;
    auto events = sessions[i].sink->events();
    ASSERT_FALSE(events.empty());
    // The exit event must be the last one, with no output or attention after it.
    EXPECT_EQ(events.back().kind, SinkEvent::Kind::exit) << "on_exit is the last report";
    for (const auto& event : events) EXPECT_EQ(event.token, kToken);
  }
}

TEST_F(PtyTest, OutputChunksCarryEndOffsetsThatAddUp) {
  // 300000 bytes of 'x' cannot arrive in one read, so several chunks are reported.
  Session s = start(shell("head -c 300000 /dev/zero | tr '\\0' x"));
  ASSERT_TRUE(s.handle);
  ASSERT_EQ(s.sink->wait_for_exit(), 0);

  uint64_t offset = 0;
  std::string all;
  for (const auto& event : s.sink->events()) {
    if (event.kind != SinkEvent::Kind::output) continue;
    // Each output event carries 1 to 8192 bytes, and its end_offset must equal the sum of all
    // chunk sizes so far.
    ASSERT_GE(event.bytes.size(), 1u);
    ASSERT_LE(event.bytes.size(), 8192u);
    offset += event.bytes.size();
    EXPECT_EQ(event.end_offset, offset);
    all.append(event.bytes.begin(), event.bytes.end());
  }
  EXPECT_EQ(all, std::string(300000, 'x'));
  // 300000 bytes fit within the 2 MiB window, so the tail still holds the whole stream.
  OutputTail tail = s.handle->read_tail(UINT64_MAX);
  EXPECT_EQ(tail.end_offset, 300000u);
  EXPECT_EQ(tail.bytes.size(), 300000u);
}

TEST_F(PtyTest, RingKeepsTheNewestTwoMebibytesOfALongerStream) {
  constexpr size_t kWindow = 2 * 1024 * 1024;
  // Raw mode without echo passes the random bytes through unchanged, so their count is exactly
  // 3000000. That is more than the 2,097,152-byte window.
  Session s = start(shell("stty raw -echo; head -c 3000000 /dev/urandom"));
  ASSERT_TRUE(s.handle);
  ASSERT_EQ(s.sink->wait_for_exit(), 0);

  std::vector<uint8_t> stream;
  for (const auto& event : s.sink->events()) {
    if (event.kind != SinkEvent::Kind::output) continue;
    stream.insert(stream.end(), event.bytes.begin(), event.bytes.end());
    ASSERT_EQ(event.end_offset, stream.size());
  }
  ASSERT_EQ(stream.size(), 3000000u);

  OutputTail whole = s.handle->read_tail(UINT64_MAX);
  EXPECT_EQ(whole.end_offset, stream.size());
  ASSERT_EQ(whole.bytes.size(), kWindow);
  // The tail must be exactly the last kWindow bytes of what the sink received.
  EXPECT_TRUE(std::equal(whole.bytes.begin(), whole.bytes.end(), stream.end() - kWindow));

  OutputTail last = s.handle->read_tail(100);
  EXPECT_EQ(last.end_offset, stream.size());
  EXPECT_TRUE(std::equal(last.bytes.begin(), last.bytes.end(), stream.end() - 100));
  EXPECT_EQ(last.bytes.size(), 100u);

  // An empty tail still reports where the stream ends.
  OutputTail none = s.handle->read_tail(0);
  EXPECT_TRUE(none.bytes.empty());
  EXPECT_EQ(none.end_offset, stream.size());
}

// Bells are reported once per chunk, before that chunk's output; the bell that ends a window
// title is none, even when the title arrives in two reads.
TEST_F(PtyTest, BellsBecomeNeedsInputButTitlesDoNot) {
  // The sleeps tend to put each printf in its own read. Only the second printf has bells outside a
  // title. The first title ends in BEL, the third and fourth printfs split a title whose BEL
  // arrives in the fourth, and the last printf has ESC followed by BEL.
  Session s =
      start(shell("printf '\\033]0;first title\\007 a '; sleep 0.3; "
                  "printf ' b \\007\\007\\007 c '; sleep 0.3; "
                  "printf '\\033]0;split'; sleep 0.3; printf ' title\\007 d '; sleep 0.3; "
                  "printf '\\033\\007 e '"));
  ASSERT_TRUE(s.handle);
  ASSERT_EQ(s.sink->wait_for_exit(), 0);
  // " e " comes from the last printf, so every chunk has been reported before the events are
  // inspected.
  ASSERT_NE(s.sink->output().find(" e "), std::string::npos);

  auto events = s.sink->events();
  int attentions = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != SinkEvent::Kind::attention) continue;
    ++attentions;
    EXPECT_EQ(events[i].attention, AttentionState::needs_input);
    ASSERT_LT(i + 1, events.size());
    ASSERT_EQ(events[i + 1].kind, SinkEvent::Kind::output) << "attention precedes its chunk";
    std::string chunk(events[i + 1].bytes.begin(), events[i + 1].bytes.end());
    EXPECT_NE(chunk.find(" b "), std::string::npos) << "only the chunk with real bells";
  }
  // The three bells in one chunk give a single report.
  EXPECT_EQ(attentions, 1);
}

TEST_F(PtyTest, InputReachesTheChild) {
  Session s = start(shell("read line; echo \"got:$line\""));
  ASSERT_TRUE(s.handle);
  // An empty write is accepted as a no-op that does not disturb later input.
  ASSERT_TRUE(s.handle->write_bytes({}).has_value()) << "an empty write is accepted";
  ASSERT_TRUE(s.handle->write_bytes(bytes_of("hello\n")).has_value());
  EXPECT_TRUE(s.sink->wait_for_output("got:hello"));
  EXPECT_EQ(s.sink->wait_for_exit(), 0);
}

TEST_F(PtyTest, WritesAfterTheSessionEndedAreRefusedAsClosed) {
  Session s = start(shell("exit 0"));
  ASSERT_TRUE(s.handle);
  ASSERT_TRUE(s.sink->wait_for_exit().has_value());
  // After the exit is reported the handle counts as stopped, and later writes fail with closed.
  EXPECT_TRUE(s.handle->stopped());
  auto written = s.handle->write_bytes(bytes_of("late"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), PtyError::closed());
}

// Input is written at once while the writer is idle and queued behind it while it is busy;
// a child reading slowly sees both paths mixed, and must still get every byte in order.
TEST_F(PtyTest, InputArrivesWholeAndInOrderWhetherWrittenAtOnceOrQueued) {
  wexl::testing::TempDir dir;
  const auto out = dir.path() / "got";
  std::string payload;
  // Numbers with spaces give a payload that changes if any part is lost, doubled or moved.
  for (int i = 0; payload.size() < 300000; ++i) payload += std::to_string(i) + ' ';
  // Raw mode without echo keeps the terminal from editing or echoing input, and head copies
  // exactly the payload's length to the file.
  Session s = start(shell("stty raw -echo; echo ready; head -c " + std::to_string(payload.size()) +
                          " > '" + out.string() + "'; echo done"));
  ASSERT_TRUE(s.handle);
  ASSERT_TRUE(s.sink->wait_for_output("ready"));

  // Sizes from one byte to more than a terminal's input buffer, cutting through numbers.
  const size_t sizes[] = {1, 5, 300, 4096, 70000, 2, 9000};
  size_t offset = 0;
  for (int i = 0; offset < payload.size(); ++i) {
    // The sizes cycle, and the last part is cut to what remains of the payload.
    size_t n = std::min(sizes[i % std::size(sizes)], payload.size() - offset);
    std::vector<uint8_t> part(payload.begin() + offset, payload.begin() + offset + n);
    // A send refused because the queue is full is retried until it is accepted, so every part goes
    // in exactly once and in order.
    ASSERT_TRUE(wait_until([&] { return s.handle->write_bytes(part).has_value(); }, 30s));
    offset += n;
  }
  ASSERT_TRUE(s.sink->wait_for_output("done"));
  std::ifstream file(out, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got.size(), payload.size());
  EXPECT_TRUE(got == payload) << "input reordered or changed";
}

// The writer is stuck on a 1 MiB entry the child does not read; 512 more entries fill the
// queue, the next is refused, and once the child reads again writes are accepted.
TEST_F(PtyTest, FullInputQueueIsRefusedUntilTheWriterMovesOn) {
  wexl::testing::TempDir dir;
  const auto flag = dir.path() / "drain";
  // The child reads nothing until the flag file exists, then discards everything, so the
  // terminal's input buffer fills and the writer blocks.
  Session s = start(shell("stty raw -echo; echo ready; while [ ! -e '" + flag.string() +
                          "' ]; do sleep 0.05; done; exec cat >/dev/null"));
  ASSERT_TRUE(s.handle);
  ASSERT_TRUE(s.sink->wait_for_output("ready"));

  ASSERT_TRUE(s.handle->write_bytes(std::vector<uint8_t>(1 << 20, 'a')).has_value());
  // Until the writer has taken the big entry it still counts in the queue, so a refusal may come
  // one entry early; that entry is accepted once the writer blocks on the big one.
  for (int i = 0; i < 512; ++i) {
    bool accepted = wait_until([&] { return s.handle->write_bytes({'b'}).has_value(); }, 30s);
    ASSERT_TRUE(accepted) << "entry " << i;
  }
  // With the big entry held by the writer and 512 entries queued, the next send is refused.
  auto refused = s.handle->write_bytes({'c'});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), PtyError::queue_full());
  EXPECT_EQ(pty_error_text(refused.error()),
            "PTY input queue is full; retry after a short backoff");

  // Creating the flag lets the child read again, which frees the writer and then the queue.
  std::ofstream(flag).put('x');
  EXPECT_TRUE(wait_until([&] { return s.handle->write_bytes({'d'}).has_value(); }, 60s));
}

TEST_F(PtyTest, ResizeSetsAtLeastOneByOne) {
  PtySpawnSpec spec = shell(
      "echo \"I:$(stty size)\"; read a; echo \"A:$(stty size)\"; read b; echo \"B:$(stty size)\"");
  // Zero columns and rows must become 1 × 1 at spawn as well as on resize.
  spec.cols = 0;
  spec.rows = 0;
  Session s = start(spec);
  ASSERT_TRUE(s.handle);
  EXPECT_TRUE(s.sink->wait_for_output("I:1 1"));

  ASSERT_TRUE(s.handle->resize(0, 0).has_value());
  // Each newline releases one read in the script, so the size is printed again after the resize.
  ASSERT_TRUE(s.handle->write_bytes(bytes_of("\n")).has_value());
  EXPECT_TRUE(s.sink->wait_for_output("A:1 1"));

  ASSERT_TRUE(s.handle->resize(100, 40).has_value());
  ASSERT_TRUE(s.handle->write_bytes(bytes_of("\n")).has_value());
  // stty size prints rows then columns, so resize(100, 40) set 100 columns and 40 rows.
  EXPECT_TRUE(s.sink->wait_for_output("B:40 100"));
  EXPECT_EQ(s.sink->wait_for_exit(), 0);
}

TEST_F(PtyTest, ChildEnvironmentAndWorkingDirectory) {
  wexl::testing::TempDir dir;
  ::setenv("WEXL_PTY_TEST_REMOVED", "present", 1);
  ::setenv("WEXL_PTY_TEST_KEPT", "kept", 1);
  // ${...-unset} prints "unset" only when the variable is absent, not when it is empty. pwd -P
  // prints the path with symlinks resolved.
  const char* script =
      "printf 'T=%s C=%s R=%s K=%s X=%s D=%s\\n' \"$TERM\" \"$COLORTERM\" "
      "\"${WEXL_PTY_TEST_REMOVED-unset}\" \"$WEXL_PTY_TEST_KEPT\" \"$X\" \"$(pwd -P)\"";
  // canonical resolves symlinks the same way pwd -P does, so the two paths compare equal even if
  // the temp dir lies under a link.
  const std::string cwd = std::filesystem::canonical(dir.path()).string();

  PtySpawnSpec defaults = shell(script);
  defaults.cwd = dir.path();
  Session plain = start(defaults);

  PtySpawnSpec custom = shell(script);
  custom.cwd = dir.path();
  custom.env_remove = {"WEXL_PTY_TEST_REMOVED"};
  // X is given twice and the later value, 2, wins. TERM replaces the default, while COLORTERM
  // keeps its default.
  custom.env = {{"TERM", "dumb"}, {"X", "1"}, {"X", "2"}};
  Session changed = start(custom);

  ASSERT_TRUE(plain.handle && changed.handle);
  // The terminal turns the child's newline into carriage return plus newline, so the expected line
  // ends in "\r\n".
  EXPECT_TRUE(plain.sink->wait_for_output(
      "T=xterm-256color C=truecolor R=present K=kept X= D=" + cwd + "\r\n"))
      << plain.sink->output();
  EXPECT_TRUE(
      changed.sink->wait_for_output("T=dumb C=truecolor R=unset K=kept X=2 D=" + cwd + "\r\n"))
      << changed.sink->output();
  ::unsetenv("WEXL_PTY_TEST_REMOVED");
  ::unsetenv("WEXL_PTY_TEST_KEPT");
}

TEST_F(PtyTest, ProgramsAreFoundOnTheChildsPath) {
  wexl::testing::TempDir dir;
  auto tool = dir.write("bin/wexl-hello", "#!/bin/sh\necho hello-from-path\n");
  // owner_all makes the script executable, so the PATH search can run it.
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  PtySpawnSpec spec;
  spec.program = "wexl-hello";
  spec.cwd = "/";
  // The child's PATH, not the test process's, is searched. Its first entry does not exist and is
  // passed over.
  spec.env = {{"PATH", "/nonexistent:" + (dir.path() / "bin").string()}};
  Session s = start(spec);
  ASSERT_TRUE(s.handle);
  EXPECT_TRUE(s.sink->wait_for_output("hello-from-path"));
  EXPECT_EQ(s.sink->wait_for_exit(), 0);
}

TEST_F(PtyTest, SpawnFailuresReportIoAndLeaveNothingBehind) {
  wexl::testing::TempDir dir;
  auto file = dir.write("plain-file", "x");
  auto no_exec = dir.write("bin/not-executable", "#!/bin/sh\n");
  std::filesystem::create_directories(dir.path() / "bin" / "a-directory");
  const std::string bin = (dir.path() / "bin").string();

  struct Case {
    std::string program;
    std::filesystem::path cwd;
    std::string path;
    std::string text;
  };
  // A non-executable file and a directory on PATH both count as not found. A missing path that
  // contains a slash gives the system error text instead.
  const Case cases[] = {
      {"sh", dir.path() / "missing", "/bin:/usr/bin",
       "PTY OS error: working directory '" + (dir.path() / "missing").string() +
           "' is not a directory"},
      {"sh", file, "/bin:/usr/bin",
       "PTY OS error: working directory '" + file.string() + "' is not a directory"},
      {"wexl-no-such-program", "/", "/bin:/usr/bin",
       "PTY OS error: program 'wexl-no-such-program' not found on PATH"},
      {"not-executable", "/", bin, "PTY OS error: program 'not-executable' not found on PATH"},
      {"a-directory", "/", bin, "PTY OS error: program 'a-directory' not found on PATH"},
      {bin + "/missing", "/", "/bin", "PTY OS error: No such file or directory"},
  };
  ResourceCounts before;
  for (const auto& c : cases) {
    PtySpawnSpec spec;
    spec.program = c.program;
    spec.cwd = c.cwd;
    spec.env = {{"PATH", c.path}};
    auto sink = std::make_shared<RecordingSink>();
    auto handle = PtyHandle::spawn(test_session(), kToken, spec, true, sink);
    ASSERT_FALSE(handle.has_value()) << c.program;
    EXPECT_EQ(handle.error().kind, PtyError::Kind::io);
    EXPECT_EQ(pty_error_text(handle.error()), c.text);
    // A failed spawn sends nothing to the sink.
    EXPECT_TRUE(sink->events().empty());
  }
  // Failed spawns must leave no descriptor, thread or child behind.
  expect_back_to(before);
}

TEST_F(PtyTest, DroppingWithKillOnDropEndsTheSessionAtOnceWithTheKillCode) {
  Session s = start(shell("echo started; exec sleep 30"), /*kill_on_drop=*/true);
  ASSERT_TRUE(s.handle);
  ASSERT_TRUE(s.sink->wait_for_output("started"));
  auto dropped_at = Clock::now();
  // Resetting the optional destroys the handle, which counts as the drop.
  s.handle.reset();
  EXPECT_EQ(s.sink->wait_for_exit(), 137);
  // With kill_on_drop the child gets SIGKILL without the grace, so the exit comes well under a
  // second.
  EXPECT_LT(*s.sink->exit_time() - dropped_at, 1s);
  EXPECT_TRUE(wait_until([] { return testing::child_pids().empty(); }, 30s));
}

// Without kill_on_drop the child gets 2 s after the session stops, then SIGKILL.
TEST_F(PtyTest, DroppingWithoutKillOnDropKillsALingeringChildAfterTheGrace) {
  Session s = start(shell("echo started; exec sleep 30"), /*kill_on_drop=*/false);
  ASSERT_TRUE(s.handle);
  ASSERT_TRUE(s.sink->wait_for_output("started"));
  auto dropped_at = Clock::now();
  s.handle.reset();
  EXPECT_EQ(s.sink->wait_for_exit(), 137);
  // 1800 ms leaves a margin below the 2 s grace.
  EXPECT_GE(*s.sink->exit_time() - dropped_at, 1800ms);
  EXPECT_TRUE(wait_until([] { return testing::child_pids().empty(); }, 30s));
}

// A child that never pauses its output must not keep the reader from seeing the stop.
TEST_F(PtyTest, StopIsNoticedWhileOutputNeverPauses) {
  // yes writes without pause, so the reader always has output waiting when the handle is dropped.
  Session s = start(shell("exec yes wexl-flood"), /*kill_on_drop=*/false);
  ASSERT_TRUE(s.handle);
  ASSERT_TRUE(s.sink->wait_for_output("wexl-flood"));
  auto dropped_at = Clock::now();
  s.handle.reset();
  EXPECT_EQ(s.sink->wait_for_exit(), 137);
  // The bound covers the 2 s grace plus slack, so a reader that never saw the stop would fail it.
  EXPECT_LT(*s.sink->exit_time() - dropped_at, 4s);
}

TEST_F(PtyTest, AChildThatClosesItsTerminalButRunsOnIsKilled) {
  // The exec closes all three standard descriptors, so the child no longer holds the terminal but
  // runs on for 30 s.
  Session s = start(shell("echo closing; exec sleep 30 0<&- 1>&- 2>&-"));
  ASSERT_TRUE(s.handle);
  ASSERT_TRUE(s.sink->wait_for_output("closing"));
  auto closed_at = Clock::now();
  EXPECT_EQ(s.sink->wait_for_exit(), 137);
  // Exit code 137 and at least 1800 ms show the child was killed only after the grace.
  EXPECT_GE(*s.sink->exit_time() - closed_at, 1800ms);
}

// A background process that keeps the terminal open does not keep the session alive: the
// session ends on the child check after the shell exits, not after the 2 s grace.
TEST_F(PtyTest, ABackgroundProcessHoldingTheTerminalDoesNotDelayTheExit) {
  wexl::testing::TempDir dir;
  const std::string ready = (dir.path() / "bg-ready").string();
  // The background subshell ignores SIGHUP and keeps the terminal as its output. It creates the
  // ready file before the shell prints its pid and exits with 4.
  Session s = start(shell("(trap '' HUP; : > '" + ready +
                          "'; exec sleep 30) & "
                          "while [ ! -e '" +
                          ready +
                          "' ]; do sleep 0.01; done; "
                          "echo \"bg=$!;\"; exit 4"));
  ASSERT_TRUE(s.handle);
  // The ";" after the pid marks that the shell has reached its last command.
  ASSERT_TRUE(s.sink->wait_for_output(";"));
  auto printed = Clock::now();
  EXPECT_EQ(s.sink->wait_for_exit(), 4);
  // Well under the 2 s grace, so the session ended on the shell's exit rather than on the terminal
  // closing.
  EXPECT_LT(*s.sink->exit_time() - printed, 1500ms);

  std::smatch match;
  std::string output = s.sink->output();
  ASSERT_TRUE(std::regex_search(output, match, std::regex("bg=([0-9]+);")));
  pid_t background = std::stoi(match[1]);
  // It still runs with the terminal as its output, so the terminal itself never closed.
  const char state = testing::process_state(background);
  EXPECT_TRUE(state != 0 && state != 'Z') << "state " << state;
  std::error_code ec;
  auto stdout_target =
      std::filesystem::read_symlink("/proc/" + std::to_string(background) + "/fd/1", ec);
  EXPECT_TRUE(stdout_target.string().starts_with("/dev/pts/")) << stdout_target;
  ::kill(background, SIGKILL);
}

TEST_F(PtyTest, NoThreadDescriptorOrChildOutlivesItsHandle) {
  ResourceCounts before;
  {
    // Three endings are covered: a child that exits by itself, one killed on drop, and one that
    // exits after input with kill_on_drop off.
    Session finished = start(shell("echo done"));
    Session killed = start(shell("exec sleep 30"), /*kill_on_drop=*/true);
    Session waiting = start(shell("read x; exit 0"), /*kill_on_drop=*/false);
    ASSERT_TRUE(finished.handle && killed.handle && waiting.handle);
    ASSERT_EQ(finished.sink->wait_for_exit(), 0);
    // While sessions run the thread count rises, which shows the count can detect session threads.
    EXPECT_GT(testing::thread_count_without_reaper(), before.threads);
    ASSERT_TRUE(waiting.handle->write_bytes(bytes_of("\n")).has_value());
    ASSERT_EQ(waiting.sink->wait_for_exit(), 0);
  }
  // Leaving the scope drops every handle, and all counts must return to the snapshot.
  expect_back_to(before);
}

TEST_F(PtyTest, ErrorsConvertForTheWire) {
  struct Case {
    PtyError error;
    ErrorCode code;
    std::string message;
  };
  // Closed and OS errors both map to disconnected, and a full queue maps to backpressure.
  const Case cases[] = {
      {PtyError::closed(), ErrorCode::disconnected, "PTY session is closed"},
      {PtyError::queue_full(), ErrorCode::backpressure,
       "PTY input queue is full; retry after a short backoff"},
      {PtyError::io(EIO), ErrorCode::disconnected, "PTY OS error: Input/output error"},
  };
  for (const auto& c : cases) {
    StructuredError wire = to_structured_error(c.error);
    EXPECT_EQ(wire.code, c.code);
    EXPECT_EQ(wire.message, c.message);
    // Every case is marked retryable and carries no hint.
    EXPECT_TRUE(wire.retryable);
    EXPECT_FALSE(wire.hint.has_value());
  }
}

}  // namespace
}  // namespace wexl
