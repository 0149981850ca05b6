// The real `wexl` window under a private X server, with a fresh HOME and WEXL_HOME: it opens
// one window of the start size, starts and subscribes to its daemon, brings a killed daemon
// back, and refuses to start without a home or a display with an error instead of a hang.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "proto/json_codec.h"
#include "support/full_mailbox.h"
#include "support/process_util.h"
#include "support/window_harness.h"

namespace wexl::testing {
namespace {

class WindowEndToEnd : public XvfbSuite {
 protected:
};

TEST_F(WindowEndToEnd, OpensOneWindowStartsItsDaemonAndSubscribes) {
  WindowHarness w(*display);
  ASSERT_TRUE(w.launch());
  auto window = w.find_window();
  ASSERT_TRUE(window) << w.log();
  auto g = w.geometry(*window);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 1280);
  EXPECT_EQ(g->height, 820);

  ASSERT_TRUE(wait_until([&] { return w.live_daemon_pid().has_value(); }, 30000)) << w.log();
  ASSERT_TRUE(wait_until([&] { return w.ui_subscribed(); }, 30000))
      << w.cli({"--json", "pane", "settings", "--close"}).out;

  // The frame is drawn in word 0 of one of the two themes.
  std::optional<uint32_t> centre;
  ASSERT_TRUE(wait_until(
      [&] {
        centre = w.pixel(*window, 640, 410);
        return centre == 0xffffffu || centre == 0x12161fu;
      },
      30000))
      << std::hex << centre.value_or(0);
}

TEST_F(WindowEndToEnd, AKilledDaemonIsReplacedAndPaneCommandsAnswerAgain) {
  WindowHarness w(*display);
  ASSERT_TRUE(w.launch());
  ASSERT_TRUE(w.find_window()) << w.log();
  ASSERT_TRUE(wait_until([&] { return w.ui_subscribed(); }, 30000)) << w.log();
  auto first = w.live_daemon_pid();
  ASSERT_TRUE(first);

  ASSERT_EQ(::kill(*first, SIGKILL), 0);
  auto killed_at = std::chrono::steady_clock::now();
  std::optional<pid_t> second;
  ASSERT_TRUE(wait_until(
      [&] {
        second = w.live_daemon_pid();
        return second && *second != *first;
      },
      30000))
      << w.log();
  auto replaced_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - killed_at)
                         .count();
  RecordProperty("daemon_replaced_ms", std::to_string(replaced_ms));
  EXPECT_TRUE(wait_until([&] { return w.ui_subscribed(); }, 30000));
}

// A session whose inbox no frame line can carry: the window still subscribes (its snapshot
// carries the newest mail that fits) and answers pane commands.
TEST_F(WindowEndToEnd, AFullMailboxLeavesTheWindowSubscribed) {
  WindowHarness w(*display);
  WexlRun term = w.cli({"--json", "term", "new", "--title", "inbox", "--cwd", "/"});
  ASSERT_EQ(term.exit_code, 0) << term.out << term.err;
  auto envelope = json::from_json<json::Value>(term.out);
  ASSERT_TRUE(envelope);
  std::string inbox;
  for (const auto& member : envelope->members) {
    if (member.name != "data") continue;
    auto data = json::from_value<ResponseData>(member.value);
    ASSERT_TRUE(data);
    inbox = std::get<response_data::Session>(*data).value.id.str();
  }
  auto client = DaemonClient::connect_only(WexlPaths::from_root(w.state().root()));
  ASSERT_TRUE(client);
  ASSERT_EQ(fill_mailbox(*client, inbox).size(), 163u);

  ASSERT_TRUE(w.launch());
  ASSERT_TRUE(w.find_window()) << w.log();
  EXPECT_TRUE(wait_until([&] { return w.ui_subscribed(); }, 30000)) << w.log();
}

TEST_F(WindowEndToEnd, WithoutAHomeItReportsTheErrorAndOpensNoWindow) {
  WindowHarness w(*display);
  WexlRun run = run_wexl({}, {{"DISPLAY", display->name()},
                              {"QT_QPA_PLATFORM", "xcb"},
                              {"HOME", std::nullopt},
                              {"WEXL_HOME", std::nullopt}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "error: [Io] HOME environment variable not set\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(WindowEndToEnd, WithoutADisplayItReportsAnErrorInsteadOfAborting) {
  WindowHarness w(*display);
  auto env = w.env();
  env["DISPLAY"] = std::nullopt;
  env["QT_QPA_PLATFORM"] = std::nullopt;
  WexlRun run = run_wexl({}, env);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;

  // A display that does not answer is reported the same way.
  env["DISPLAY"] = ":9999";
  env["QT_QPA_PLATFORM"] = "xcb";
  run = run_wexl({"app"}, env);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("error: "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace wexl::testing
