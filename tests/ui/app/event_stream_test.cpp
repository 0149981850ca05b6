// The event thread: statuses, snapshots, the sequence number it resubscribes with, and its
// reconnect pauses, against a scripted daemon and against a real one that is missing at first
// or killed while the window runs.

#include "ui/app/event_stream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/wexl_run.h"
#include "tests/ui/app/line_server.h"
#include "tests/ui/app/link_test_util.h"

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;
using wexl::testing::ServerReply;

// Records what the thread hands over; refuses everything once closed.
class Recorder {
 public:
  EventStreamCallbacks callbacks() {
    return {
        [this](std::optional<std::string> status) {
          return record(status ? "status " + *status : "status cleared");
        },
        [this](WorkspaceSnapshot snapshot) {
          return record("snapshot " + std::to_string(snapshot.seq));
        },
        [this](DaemonEvent event) { return record("event " + std::string(event_name(event))); },
        [this] {
          std::lock_guard lock(mu_);
          return !closed_;
        },
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  size_t count(const std::string& line) const {
    auto all = lines();
    return std::ranges::count(all, line);
  }
  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
  }

 private:
  bool record(std::string line) {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    lines_.push_back(std::move(line));
    return true;
  }
  mutable std::mutex mu_;  // guards lines_, closed_
  std::vector<std::string> lines_;
  bool closed_ = false;
};

TEST(EventStream, PausesStayCappedResetOnSuccessAndResubscribeWithTheHighestSeq) {
  wexl::testing::TempDir dir;
  auto paths = WexlPaths::from_root(dir.path());
  // Cycle c (from 0): c % 7 refused subscriptions, then one that delivers its snapshot and
  // events with seq 10(c+1)+5, 0 (terminal output) and 10(c+1)+3, and breaks.
  constexpr int kCycles = 20;
  std::mutex mu;
  std::vector<int64_t> accepted_after_seqs;  // guarded by mu
  int cycle = 0, refused = 0;                // guarded by mu
  wexl::testing::LineServer server(paths.socket_path, [&](const RequestFrame& frame, int) {
    std::lock_guard lock(mu);
    if (refused < cycle % 7) {
      ++refused;
      return wexl::testing::error_answer(frame, ErrorCode::io, "down");
    }
    accepted_after_seqs.push_back(std::get<request::Subscribe>(frame.request).after_seq);
    int64_t base = 10 * ++cycle;
    refused = 0;
    std::string lines =
        wexl::testing::answer_line(frame, response_data::Snapshot{WorkspaceSnapshot{.seq = base}}) +
        wexl::testing::event_line(base + 5, daemon_event::EnvVarRemoved{"A"}) +
        wexl::testing::event_line(0, daemon_event::PtyOutput{*SessionId::parse("ses_01"), 3, {'a'}}) +
        wexl::testing::event_line(base + 3, daemon_event::EnvVarRemoved{"B"});
    return ServerReply{ServerReply::Kind::answer_then_close, lines};
  });

  wexl::testing::RecordingClock clock;
  Recorder recorder;
  const std::string disconnected = "status " + std::string(kDisconnectedStatus);
  std::thread thread([&] { run_event_stream({paths, std::nullopt}, clock, recorder.callbacks()); });
  ASSERT_TRUE(wexl::testing::wait_until([&] { return recorder.count(disconnected) >= kCycles; }, 60000));
  recorder.close();
  thread.join();

  // Doubling from 150 ms up to 3 s on refusals, back to 150 ms after each subscription.
  std::vector<std::chrono::milliseconds> expected;
  auto pause = 150ms;
  for (int c = 0; c < kCycles; ++c) {
    for (int r = 0; r < c % 7; ++r) {
      expected.push_back(pause);
      pause = std::min(pause * 2, 3000ms);
    }
    expected.push_back(150ms);  // the pause after the break
    pause = 300ms;
  }
  auto pauses = clock.pauses();
  ASSERT_GE(pauses.size(), expected.size());
  EXPECT_TRUE(std::ranges::all_of(pauses, [](auto p) { return p <= 3000ms; }));
  pauses.resize(expected.size());
  EXPECT_EQ(pauses, expected);

  {
    std::lock_guard lock(mu);
    ASSERT_GE(accepted_after_seqs.size(), static_cast<size_t>(kCycles));
    for (size_t i = 0; i < accepted_after_seqs.size(); ++i) {
      EXPECT_EQ(accepted_after_seqs[i], i == 0 ? 0 : static_cast<int64_t>(10 * i + 5)) << i;
    }
  }
  auto lines = recorder.lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{"status cleared", "snapshot 10", "event env_var_removed",
                                      "event pty_output", "event env_var_removed", disconnected}));
  // Up to the last break of the 20 cycles: the sum of c % 7 refusals.
  auto last_break = lines.begin();
  for (int seen = 0; seen < kCycles; ++last_break) seen += *last_break == disconnected;
  EXPECT_EQ(std::count(lines.begin(), last_break, "status " + offline_status("[Io] down")), 57);
}

TEST(EventStream, AReceiverGoneDuringAPauseEndsTheThreadWithoutConnectingAgain) {
  wexl::testing::TempDir dir;
  auto paths = WexlPaths::from_root(dir.path());
  std::atomic<int> subscriptions{0};
  wexl::testing::LineServer server(paths.socket_path, [&](const RequestFrame& frame, int) {
    ++subscriptions;
    return wexl::testing::error_answer(frame, ErrorCode::io, "down");
  });
  wexl::testing::RecordingClock clock;
  Recorder recorder;
  // The window closes while the thread waits to try again.
  clock.on_sleep([&] { recorder.close(); });
  std::thread thread([&] { run_event_stream({paths, std::nullopt}, clock, recorder.callbacks()); });
  thread.join();
  EXPECT_EQ(subscriptions.load(), 1);
  EXPECT_EQ(clock.pauses().size(), 1u);
  EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"status " + offline_status("[Io] down")}));
}

// A real daemon in a private home; the thread starts it through a wrapper program.
class RealDaemonStream : public ::testing::Test {
 protected:
  ~RealDaemonStream() override {
    recorder_.close();
    home_.stop_all();  // a thread reading its stream sees the break, and its status is refused
    if (handle_) {
      EXPECT_TRUE(handle_->wait_finished(20s));
    }
  }
  void spawn(std::optional<std::filesystem::path> program) {
    handle_ = start_event_stream({paths_, std::move(program)}, system_link_clock(),
                                 recorder_.callbacks());
  }
  void adopt_running_daemon() {
    if (auto pid = home_.pid_from_lock()) home_.adopt(*pid);
  }
  size_t snapshots() const {
    auto lines = recorder_.lines();
    return std::ranges::count_if(lines,
                                 [](const std::string& l) { return l.starts_with("snapshot"); });
  }

  wexl::testing::DaemonHome home_;
  WexlPaths paths_ = WexlPaths::from_root(home_.root());
  Recorder recorder_;
  std::optional<EventStreamHandle> handle_;
};

TEST_F(RealDaemonStream, WithNoDaemonTheOfflineStatusThenASnapshot) {
  // The first start fails (the program ends at once); the second one runs the daemon.
  wexl::testing::TempDir scripts;
  auto mark = scripts.path() / "tried";
  auto wrapper = scripts.write(
      "daemon.sh", "#!/bin/sh\nif [ ! -e '" + mark.string() + "' ]; then touch '" + mark.string() +
                       "'; exit 1; fi\nexec '" + wexl::testing::wexl_binary() + "' \"$@\"\n");
  ::chmod(wrapper.c_str(), 0700);
  spawn(wrapper);
  ASSERT_TRUE(wexl::testing::wait_until([&] { return snapshots() == 1; }, 30000));
  adopt_running_daemon();
  auto lines = recorder_.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "status " + offline_status("wexld exited with status 1 before it answered"));
  EXPECT_EQ(lines[1], "status cleared");
  EXPECT_TRUE(lines[2].starts_with("snapshot "));
}

TEST_F(RealDaemonStream, AKilledDaemonIsReportedRestartedAndSubscribedAgain) {
  auto first_pid = home_.start_daemon(wexl::testing::wexl_binary());
  ASSERT_TRUE(first_pid);
  spawn(wexl::testing::wexl_binary());
  ASSERT_TRUE(wexl::testing::wait_until([&] { return snapshots() == 1; }, 20000));
  ASSERT_EQ(::kill(*first_pid, SIGKILL), 0);
  ASSERT_TRUE(wexl::testing::wait_until([&] { return snapshots() == 2; }, 30000));
  adopt_running_daemon();
  auto new_pid = home_.pid_from_lock();
  ASSERT_TRUE(new_pid);
  EXPECT_NE(*new_pid, *first_pid);
  auto lines = recorder_.lines();
  auto broke = std::ranges::find(lines, "status " + std::string(kDisconnectedStatus));
  ASSERT_NE(broke, lines.end());
  auto cleared = std::find(broke, lines.end(), "status cleared");
  ASSERT_NE(cleared, lines.end());
  ASSERT_NE(cleared + 1, lines.end());
  EXPECT_TRUE((cleared + 1)->starts_with("snapshot "));
}

}  // namespace
}  // namespace wexl::ui
