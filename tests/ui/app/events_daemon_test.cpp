// The root view in-process against a real daemon, headless: the first snapshot selects a
// session made before the window started and sizes its terminal to the drawn pane, the focused
// session's finished turn is answered unless the settings are open, and a flood of output while
// the UI thread is busy ends in a resync whose screen matches the daemon's tail.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/wexl_run.h"
#include "term/screen_text.h"
#include "tests/ui/gui_app.h"
#include "tests/ui/view_teardown.h"
#include "ui/app/event_pump.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/qt_render.h"
#include "ui/kit/root_view.h"

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;
using wexl::testing::run_wexl;
using wexl::testing::WexlRun;

std::vector<std::string> trimmed_tail(std::vector<std::string> lines, size_t count) {
  for (auto& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - ptrdiff_t(count));
  return lines;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  out.push_back(text.substr(start));
  return out;
}

class EventsWithDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_app();
    // Frames are drawn as the window draws them: a pane attaches once a frame has sized it.
    window.set_content_size({1280, 820});
    app.set_frame_callback([this](const std::vector<uint64_t>&) { window.build_frame(); });
    std::filesystem::create_directories(home.root() / "user");
    std::filesystem::create_directories(home.root() / "work");
    wexl::testing::DaemonOptions options;
    options.env = {"SHELL=/bin/sh", "HOME=" + (home.root() / "user").string(),
                   "ENV=", "WEXL_LOG=warn"};
    ASSERT_TRUE(home.start_daemon(wexl::testing::wexl_binary(), options));
  }

  void TearDown() override {
    window.set_render(nullptr);
    release_view(view, *fg, *bg, [this] { home.stop_all(); });
  }

  WexlRun cli(std::vector<std::string> args) {
    return run_wexl(args, {{"WEXL_HOME", home.root().string()}});
  }

  SessionId new_terminal() {
    WexlRun run = cli({"--json", "term", "new", "--cwd", (home.root() / "work").string()});
    std::smatch m;
    EXPECT_TRUE(std::regex_search(run.out, m, std::regex("\"(ses_[A-Za-z0-9_-]+)\"")))
        << run.out << run.err;
    return m.empty() ? SessionId{} : *SessionId::parse(m[1].str());
  }

  void start_view() {
    WorkspaceOptions options;
    options.overlays = kAllOverlays;  // the undrawn ones too: their rules are tested
    options.client.daemon_executable = wexl::testing::wexl_binary();
    view = WorkspaceView::create(app, WexlPaths::from_root(home.root()), options);
    set_root_view(window, *view);
  }
  const WorkspaceView& v() const { return view->read(); }

  // Runs the UI thread, the event pump included, until `done` holds: one pass of what is ready
  // at a time, as an event loop does, so that a flood that keeps posting turns cannot keep the
  // condition from being looked at.
  bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      const size_t ran = fg->run_ready();
      if (done()) return true;
      if (ran == 0) std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // The session's pane, once the view shows it focused and its first resync is done.
  bool shown_and_synced(const SessionId& id) {
    return pump_until([&] {
      auto it = v().panes.find(id);
      return v().tab_strip.focused() == id && it != v().panes.end() &&
             !it->second.read().resyncing && it->second.read().applied_offset();
    });
  }
  const TerminalPaneView& pane(const SessionId& id) const { return v().panes.at(id).read(); }
  std::vector<std::string> pane_lines(const SessionId& id) const {
    return pane(id).terminal()->with(
        [](const term::Terminal& t) { return term::termtest::all_lines(t); });
  }
  // Only the rows on the screen: cheap enough to look at after every turn of a flood, where
  // every line of the history would grow with it.
  std::vector<std::string> screen_rows(const SessionId& id) const {
    return pane(id).terminal()->with(
        [](const term::Terminal& t) { return term::termtest::screen_lines(t); });
  }
  // The daemon's output offset of the session, read without running the UI thread.
  uint64_t stream_offset(const SessionId& id) {
    WexlRun run = cli({"--json", "read", id.str(), "--tail", "1"});
    std::smatch m;
    if (!std::regex_search(run.out, m, std::regex("\"stream_offset\": *([0-9]+)"))) return 0;
    return std::stoull(m[1].str());
  }
  // Waits for `done` without running the UI thread, as a window busy elsewhere would.
  static bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::string attention_in_daemon(const SessionId& id) {
    WexlRun run = cli({"--json", "session", "show", id.str()});
    std::smatch m;
    if (!std::regex_search(run.out, m, std::regex("\"attention\": *\"([a-z_]+)\""))) return "";
    return m[1].str();
  }

  wexl::testing::DaemonHome home;
  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  App app{fg, bg};
  Renderer renderer;
  WindowCore window{renderer};
  std::optional<Entity<WorkspaceView>> view;
};

TEST_F(EventsWithDaemon, TheFirstSnapshotSelectsTheSessionAndSizesItsTerminal) {
  SessionId id = new_terminal();
  ASSERT_FALSE(id.str().empty());
  start_view();
  ASSERT_TRUE(shown_and_synced(id));
  EXPECT_EQ(v().tab_strip.tabs().size(), 1u);
  EXPECT_EQ(v().tab_strip.active(), 0u);

  ASSERT_EQ(cli({"session", "write", id.str(), "stty size\n"}).exit_code, 0);
  EXPECT_TRUE(pump_until([&] {
    return cli({"read", id.str()}).out.find("42 126") != std::string::npos;
  }));
  // The pane shows it too: the output reached it by offset.
  EXPECT_TRUE(pump_until([&] {
    auto lines = pane_lines(id);
    return std::find(lines.begin(), lines.end(), "42 126") != lines.end();
  })) << ::testing::PrintToString(pane_lines(id));
}

TEST_F(EventsWithDaemon, AFinishedTurnOfTheFocusedSessionIsAnsweredUnlessTheSettingsAreOpen) {
  SessionId id = new_terminal();
  start_view();
  ASSERT_TRUE(shown_and_synced(id));

  ASSERT_EQ(cli({"event", id.str(), "turn-done"}).exit_code, 0);
  EXPECT_TRUE(pump_until([&] { return attention_in_daemon(id) == "idle"; }));

  ASSERT_EQ(cli({"pane", "settings"}).exit_code, 0);
  ASSERT_TRUE(pump_until([&] { return v().overlays.is_open(OverlayKind::Settings); }));
  ASSERT_EQ(cli({"event", id.str(), "turn-done"}).exit_code, 0);
  ASSERT_TRUE(pump_until([&] {
    return !v().link.snapshot.sessions.empty() &&
           v().link.snapshot.sessions[0].attention == AttentionState::unread_result;
  }));
  for (int i = 0; i < 20; ++i) pump_until([] { return true; });
  EXPECT_EQ(attention_in_daemon(id), "unread_result");
}

TEST_F(EventsWithDaemon, AFloodWhileTheUiThreadIsBusyEndsInAResyncThatMatchesTheTail) {
  SessionId id = new_terminal();
  start_view();
  ASSERT_TRUE(shown_and_synced(id));
  std::shared_ptr<PaneTerminal> first_model = pane(id).terminal();  // kept, so not reused

  // About 30 MB of output (with the terminal's CR before each LF). The UI thread takes nothing
  // until the daemon has sent more than the output channel can hold (2048 events of at most
  // 8 KiB) and 4 MiB more, so output is dropped while it waits; the flood is only that and a
  // margin, since every byte after the resync is still read by the pane.
  ASSERT_EQ(cli({"session", "write", id.str(), "seq 1 3500000; echo END\n"}).exit_code, 0);
  ASSERT_TRUE(wait_for(
      [&] { return stream_offset(id) > EventChannels::kOutputSlots * 8192 + (4u << 20); }, 300s));
  auto finished = [&] {
    auto it = v().panes.find(id);
    if (it == v().panes.end() || it->second.read().resyncing) return false;
    auto lines = trimmed_tail(screen_rows(id), 24);
    return lines.size() >= 2 && lines[lines.size() - 2] == "END";
  };
  ASSERT_TRUE(pump_until(finished, 300s))
      << ::testing::PrintToString(trimmed_tail(pane_lines(id), 24))
      << " resyncing=" << pane(id).resyncing
      << " applied offset=" << pane(id).applied_offset().value_or(0)
      << " daemon's offset=" << stream_offset(id);
  EXPECT_NE(pane(id).terminal(), first_model) << "no resync rebuilt the pane";

  WexlRun tail = cli({"read", id.str(), "--tail", "4096"});
  ASSERT_EQ(tail.exit_code, 0) << tail.err;
  EXPECT_EQ(trimmed_tail(pane_lines(id), 24), trimmed_tail(split_lines(tail.out), 24));
}

}  // namespace
}  // namespace wexl::ui
