// Panes fed by a real daemon in a private WEXL_HOME: a shell session's `pty_output` events go
// into panes the way the window's controller drives them (a first resync from a
// `session_attach` tail, then live output, a resync on a gap), and the panes' terminal input
// queue is delivered to the daemon as the window's input thread would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "client/client.h"
#include "daemon/store/paths.h"
#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "ui/pane/pane_fixture.h"

namespace wexl::ui::panetest {
namespace {

using wexl::testing::DaemonHome;
using wexl::testing::read_file;

constexpr uint16_t kCols = 40;
constexpr uint16_t kRows = 12;

// One pane and the controller's part around it: resync through `session_attach`, and the
// input queue, which is either delivered to the daemon or only recorded.
struct DrivenPane {
  DrivenPane(App& app, const SessionId& id, bool deliver)
      : deliver(deliver),
        pane(Entity<TerminalPaneView>::create(
            app, TerminalPaneView(id, "Shell", io.fn(), {.cols = kCols, .rows = kRows}))) {}

  bool deliver;
  RecordingQueue io;
  size_t delivered = 0;  // of io.queued
  Entity<TerminalPaneView> pane;
  int resyncs = 0;
  bool skipping = false;  // drop output events on purpose

  const TerminalPaneView& view() const { return pane.read(); }
  std::string screen() const {
    return view().terminal()->with(
        [](const term::Terminal& t) { return term::termtest::screen_text(t); });
  }

  // As the controller's pane resync does: attach at the pane's size, reset from the tail,
  // queue the size again, and go round once more when the replay asks for it.
  void resync(DaemonClient& rpc) {
    for (bool again = true; again;) {
      ++resyncs;
      pane.update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.resyncing = true; });
      auto answer =
          rpc.call(request::SessionAttach{view().session_id(), view().cols(), view().rows()});
      ASSERT_TRUE(answer) << answer.error().message;
      const auto& out = std::get<response_data::SessionOutput>(*answer);
      again = pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
        bool more = p.reset_with_tail(out.bytes, out.stream_offset, cx);
        p.resize_owed = !io.fn()(request::SessionResize{p.session_id(), p.cols(), p.rows()});
        return more;
      });
    }
  }

  void feed(const daemon_event::PtyOutput& event, DaemonClient& rpc) {
    if (skipping) return;
    bool gap = pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
      return p.push_bytes_at_offset(event.bytes, event.end_offset, cx);
    });
    if (gap) resync(rpc);
  }

  // What the window's input thread does with the queue.
  void deliver_input(DaemonClient& input) {
    for (; delivered < io.queued.size(); ++delivered) {
      if (!deliver) continue;
      auto answer = input.call(io.queued[delivered]);
      ASSERT_TRUE(answer) << answer.error().message;
    }
  }
};

class PaneWithDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(user_home());
    std::filesystem::create_directories(work());
    wexl::testing::DaemonOptions options;
    options.env = {"SHELL=/bin/sh", "HOME=" + user_home().string(), "ENV=", "WEXL_LOG=warn"};
    ASSERT_TRUE(home.start_daemon(WEXL_BIN_PATH, options));
    auto paths = WexlPaths::from_root(home.root());
    auto connect = [&] {
      auto client = DaemonClient::connect_only(paths);
      EXPECT_TRUE(client) << client.error().message;
      return *std::move(client);
    };
    rpc.emplace(connect());
    input.emplace(connect());
    auto stream = DaemonClient::subscribe(connect(), false, 0);
    ASSERT_TRUE(stream) << stream.error().message;
    reader = std::thread([this, sub = std::move(stream->second)]() mutable {
      while (auto frame = sub.next_event()) {
        if (auto* out = std::get_if<daemon_event::PtyOutput>(&frame->payload)) {
          std::lock_guard<std::mutex> lock(mu);
          events.push_back(std::move(*out));
        }
      }
    });
  }

  void TearDown() override {
    home.stop_all();  // ends the event stream
    if (reader.joinable()) reader.join();
  }

  std::filesystem::path user_home() const { return home.root() / "user"; }
  std::filesystem::path work() const { return home.root() / "work"; }

  SessionId launch_shell() {
    auto answer = rpc->call(request::TermNew{.target = "hst_local", .cwd = work().string()});
    EXPECT_TRUE(answer) << answer.error().message;
    if (!answer) return {};
    return std::get<response_data::Session>(*answer).value.id;
  }

  void type(const SessionId& id, const std::string& line) {
    auto answer = rpc->call(request::SessionWrite{id, byte_vector(line + "\r")});
    ASSERT_TRUE(answer) << answer.error().message;
  }

  // Hands the events that arrived since the last call to the panes, then delivers their input.
  void pump(const SessionId& id, std::vector<DrivenPane*> panes) {
    std::vector<daemon_event::PtyOutput> fresh;
    {
      std::lock_guard<std::mutex> lock(mu);
      fresh.assign(events.begin() + ptrdiff_t(fed), events.end());
      fed = events.size();
    }
    for (const auto& event : fresh) {
      if (event.session_id != id) continue;
      for (DrivenPane* p : panes) p->feed(event, *rpc);
    }
    for (DrivenPane* p : panes) p->deliver_input(*input);
  }

  template <class F>
  bool pump_until(const SessionId& id, std::vector<DrivenPane*> panes, F done) {
    return wexl::testing::wait_until(
        [&] {
          pump(id, panes);
          return done();
        },
        20000);
  }

  DaemonHome home;
  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  App app{fg, bg};
  std::optional<DaemonClient> rpc;
  std::optional<DaemonClient> input;
  std::mutex mu;  // guards events
  std::vector<daemon_event::PtyOutput> events;
  size_t fed = 0;
  std::thread reader;
};

TEST_F(PaneWithDaemon, PanesShowTheSessionsScreenAndAResyncAfterAGapCatchesUp) {
  SessionId id = launch_shell();
  ASSERT_FALSE(id.str().empty());
  DrivenPane whole(app, id, /*deliver=*/true);
  DrivenPane gappy(app, id, /*deliver=*/false);
  whole.resync(*rpc);  // a new pane starts from a tail
  gappy.resync(*rpc);
  whole.deliver_input(*input);

  type(id, "stty -echo; PS1=''; printf '\\033[H\\033[2Jrow one\\r\\nrow two\\r\\n\\033[5;3Hfive'");
  const std::string first = "row one\nrow two\n\n\n  five";
  ASSERT_TRUE(pump_until(id, {&whole, &gappy},
                         [&] { return whole.screen() == first && gappy.screen() == first; }))
      << whole.screen() << "\n--\n"
      << gappy.screen();
  EXPECT_TRUE(whole.view().has_output());

  // The second pane misses every event of the next command.
  gappy.skipping = true;
  type(id, "printf '\\033[2;1H\\033[Ksecond phase'");
  const std::string second = "row one\nsecond phase\n\n\n  five";
  ASSERT_TRUE(pump_until(id, {&whole, &gappy}, [&] { return whole.screen() == second; }))
      << whole.screen();
  EXPECT_EQ(gappy.screen(), first);
  gappy.skipping = false;

  // Its next event starts past what it applied: a gap, a tail, and the same screen again.
  const int resyncs_before = gappy.resyncs;
  type(id, "printf '\\033[7;1Hthird %s' $((6*7))");
  const std::string third = "row one\nsecond phase\n\n\n  five\n\nthird 42";
  ASSERT_TRUE(pump_until(id, {&whole, &gappy},
                         [&] { return whole.screen() == third && gappy.screen() == third; }))
      << whole.screen() << "\n--\n"
      << gappy.screen();
  EXPECT_GT(gappy.resyncs, resyncs_before);
  EXPECT_FALSE(gappy.view().resyncing);
  EXPECT_EQ(gappy.view().applied_offset(), whole.view().applied_offset());
}

TEST_F(PaneWithDaemon, TheSessionReadsTheCursorPositionThePaneAnswered) {
  SessionId id = launch_shell();
  ASSERT_FALSE(id.str().empty());
  DrivenPane pane(app, id, /*deliver=*/true);
  pane.resync(*rpc);
  pane.deliver_input(*input);

  const std::filesystem::path out = work() / "out";
  type(id,
       "stty -echo; PS1=''; bash -c 'printf \"\\033[H\\033[2J\\033[4;9H\\033[6n\"; "
       "IFS= read -rs -d R p; printf %s \"$p\" >" +
           out.string() + ".tmp; mv " + out.string() + ".tmp " + out.string() + "'");
  ASSERT_TRUE(pump_until(id, {&pane}, [&] { return std::filesystem::exists(out); }))
      << pane.screen();
  EXPECT_EQ(read_file(out), "\x1b[4;9");
  EXPECT_NE(std::find(pane.io.queued.begin(), pane.io.queued.end(), write_of(id, "\x1b[4;9R")),
            pane.io.queued.end());
}

}  // namespace
}  // namespace wexl::ui::panetest
