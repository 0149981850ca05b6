// A launch from the window against a real daemon: one user action is one idempotency key in the
// daemon's log and one session, also when the first attempt meets a pooled connection that went
// stale and the client sends the request again.

#include <gtest/gtest.h>

#include <sstream>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/wexl_run.h"
#include "tests/ui/app/link_test_util.h"
#include "ui/app/event_stream.h"
#include "ui/app/workspace_view.h"
#include "tests/ui/view_teardown.h"

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;

class LaunchAgainstADaemon : public ::testing::Test {
 protected:
  LaunchAgainstADaemon() {
    start();
    WorkspaceOptions options;
    options.overlays = kAllOverlays;  // the undrawn ones too: their rules are tested
    options.client.daemon_executable = "/bin/false";  // only the test starts daemons here
    options.client.clock = clock;
    view = WorkspaceView::create(app, paths, options);
  }
  ~LaunchAgainstADaemon() override {
    release_view(view, *fg, *bg, [this] { home.stop_all(); });
  }
  void start() {
    // Terminals start the login shell named by SHELL; the runner's own may be unset or absent.
    EXPECT_TRUE(home.start_daemon(wexl::testing::wexl_binary(), {.env = {"SHELL=/bin/sh"}}));
  }
  template <typename F>
  void act(F&& f) {
    view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { f(v, cx); });
  }
  const WorkspaceView& v() const { return view->read(); }

  // The window's keys in the daemon's idempotency log, read with the sqlite3 tool.
  std::vector<std::string> ui_keys() {
    auto run = wexl::testing::run_process(
        {"sqlite3", paths.db_path.string(),
         "SELECT key FROM idempotency_log WHERE substr(key, 1, 3) = 'ui_' ORDER BY key"});
    EXPECT_TRUE(run.exited_zero()) << run.output;
    std::vector<std::string> keys;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) keys.push_back(line);
    }
    return keys;
  }
  std::vector<SessionSummary> sessions() {
    auto listed = v().link.client.call(request::SessionList{});
    EXPECT_TRUE(listed) << error_text(listed.error());
    if (!listed) return {};
    return std::get<response_data::Sessions>(*listed).value;
  }

  wexl::testing::DaemonHome home;
  WexlPaths paths = WexlPaths::from_root(home.root());
  std::shared_ptr<wexl::testing::RecordingClock> clock =
      std::make_shared<wexl::testing::RecordingClock>();
  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  App app{fg, bg};
  std::optional<Entity<WorkspaceView>> view;
};

TEST_F(LaunchAgainstADaemon, OneActionIsOneKeyAndOneSessionAlsoAfterAStaleConnection) {
  ASSERT_TRUE(v().link.client.call(request::Ping{}));  // a pooled connection to the first daemon
  home.stop_all();
  start();  // that connection is stale now

  act([&](WorkspaceView& v, auto& cx) {
    v.new_terminal_at(local_host_id(), home.root().string(), std::nullopt, cx);
  });
  ASSERT_TRUE(fg->run_until([&] { return !v().launch_status; }, 60s));
  // The launch shows nothing of its own; the event stream may still be saying that it lost the
  // first daemon while it reaches the new one.
  const std::optional<std::string>& status = v().status_message;
  EXPECT_TRUE(!status || *status == kDisconnectedStatus || status->starts_with("Daemon offline ("))
      << *status;
  EXPECT_FALSE(clock->pauses().empty());  // the first attempt failed and was sent again

  EXPECT_EQ(ui_keys().size(), 1u);
  auto listed = sessions();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].cwd, home.root().string());

  // A second action is a second key and a second session.
  act([&](WorkspaceView& v, auto& cx) { v.new_terminal_here(cx); });
  ASSERT_TRUE(fg->run_until([&] { return !v().launch_status; }, 60s));
  EXPECT_EQ(ui_keys().size(), 2u);
  EXPECT_EQ(sessions().size(), 2u);
}

}  // namespace
}  // namespace wexl::ui
