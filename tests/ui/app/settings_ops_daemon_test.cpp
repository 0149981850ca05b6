// The settings modal's operations against a real daemon in a private home: what each one
// changes in the lists the command line shows, the exact status texts, and the window's keys in
// the daemon's idempotency log.

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/stdout_capture.h"
#include "support/wexl_run.h"
#include "tests/ui/app/link_test_util.h"
#include "tests/ui/app/settings_ops_fixture.h"
#include "tests/ui/view_teardown.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::failed;
using testing::ok;

// One daemon per test in its own home, with trace logging to a file. A view over the same paths
// has every overlay on and a client given /bin/false as its daemon executable and a recording
// clock.
class SettingsAgainstADaemon : public ::testing::Test {
 protected:
  SettingsAgainstADaemon() {
    // The daemon logs everything, so a test can look for what must never be logged.
    EXPECT_TRUE(home.start_daemon(wexl::testing::wexl_binary(),
                                  {.stderr_path = daemon_log(), .env = {"WEXL_LOG=trace"}}));
    WorkspaceOptions options;
    options.overlays = kAllOverlays;
    options.client.daemon_executable = "/bin/false";  // only the test starts daemons here
    options.client.clock = std::make_shared<wexl::testing::RecordingClock>();
    // paths is built from home.root(), so the view talks to this test's daemon.
    view = WorkspaceView::create(app, paths, options);
  }
  ~SettingsAgainstADaemon() override {
    // release_view is given both executors and a callback that stops the daemons.
    release_view(view, *fg, *bg, [this] { home.stop_all(); });
  }
  std::filesystem::path daemon_log() const { return home.root() / "daemon-trace.log"; }

  template <typename F>
  void op(F&& f) {
    view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { f(v, cx); });
  }
  const WorkspaceView& v() const { return view->read(); }
  // Empty until an operation has shown something.
  std::optional<SettingsStatus> status() const { return v().settings.status; }

  // Runs the UI thread until the status line shows something other than `text`.
  bool await_status_other_than(const std::optional<SettingsStatus>& text) {
    // SettingsStatus is compared whole, so a change of text or of error flag both count. The tests
    // pass the in-progress text, such as "Starting target…", to wait for the outcome.
    return fg->run_until([&] { return status() != text; }, 120s);
  }
  bool await(const std::function<bool()>& done) { return fg->run_until(done, 120s); }

  // `wexl --json <group> ls` against the home: the listed records.
  json list(const std::string& group) {
    auto run =
        wexl::testing::run_wexl({"--json", group, "ls"}, {{"WEXL_HOME", home.root().string()}});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    // Lenient parse: bad output gives a discarded value instead of throwing, and that is then
    // turned into an empty list.
    auto doc = json::parse(run.out, nullptr, false);
    if (doc.is_discarded() || !doc["data"].is_object()) return json::array();
    return doc["data"]["value"];
  }
  // The listed record whose `field` is `value`, or null.
  json find(const std::string& group, const std::string& field, const std::string& value) {
    for (const json& record : list(group)) {
      // value() gives "" for a record that lacks the field, so such records never match a
      // non-empty value.
      if (record.value(field, "") == value) return record;
    }
    // A null json, which the tests compare to nullptr.
    return nullptr;
  }
  // The window's keys in the daemon's idempotency log.
  size_t ui_keys() {
    // Counts log rows whose key starts with "ui_". std::stoul throws if the output is not a
    // number.
    auto run = wexl::testing::run_process(
        {"sqlite3", paths.db_path.string(),
         "SELECT count(*) FROM idempotency_log WHERE substr(key, 1, 3) = 'ui_'"});
    EXPECT_TRUE(run.exited_zero()) << run.output;
    return std::stoul(run.output);
  }

  wexl::testing::DaemonHome home;
  // home is declared above, so its root exists for this initializer.
  WexlPaths paths = WexlPaths::from_root(home.root());
  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  App app{fg, bg};
  std::optional<Entity<WorkspaceView>> view;
};

TEST_F(SettingsAgainstADaemon, ACommandTargetIsAddedEditedStartedStoppedAndRemoved) {
  op([](WorkspaceView& w, auto& cx) {
    w.settings.new_target_preset = TargetPreset::custom;
    // The padded alias comes back trimmed as 'box' in the status text.
    w.settings.new_target_alias_input = " box ";
    w.settings.new_target_exec_input = "sh";
    w.settings.new_target_attach_input = "sh -i";
    w.add_target(cx);
  });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  EXPECT_EQ(status(), ok("Added target 'box' [CLI]. Click Probe or Browse to connect."));
  json added = find("host", "display_name", "box");
  ASSERT_TRUE(added.is_object()) << list("host");
  // The daemon's id for the new target, used by every later operation.
  const std::string id = added["id"];

  // The edit form works on the target as the daemon's event brought it into the view.
  ASSERT_TRUE(await([&] {
    for (const auto& t : v().link.snapshot.targets) {
      if (t.id.str() == id) return true;
    }
    return false;
  }));
  op([&](WorkspaceView& w, auto& cx) {
    for (const auto& t : w.link.snapshot.targets) {
      // begin_edit_target fills the form from the summary. The test then overwrites three fields
      // before saving.
      if (t.id.str() == id) w.settings.begin_edit_target(t);
    }
    w.settings.target_provision_input = "true";
    w.settings.target_teardown_input = "true";
    w.settings.target_cwd_input = "/tmp";
    w.save_target_edit(cx);
  });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  EXPECT_EQ(status(), ok("Saved settings for 'box'."));
  // A successful save closes the edit form.
  EXPECT_EQ(v().settings.editing_target, std::nullopt);
  json edited = find("host", "id", id);
  EXPECT_EQ(edited["target"]["provision_cmd"], "true") << edited;
  EXPECT_EQ(edited["target"]["teardown_cmd"], "true") << edited;
  EXPECT_EQ(edited["default_cwd"], "/tmp") << edited;

  op([&](WorkspaceView& w, auto& cx) { w.start_target(id, cx); });
  // Waits until the in-progress text has been replaced by the outcome.
  ASSERT_TRUE(await_status_other_than(ok("Starting target…")));
  EXPECT_EQ(status(), ok("Started 'box'."));

  // Two quick Stops are two actions: two keys in the daemon's log.
  size_t keys_before = ui_keys();
  op([&](WorkspaceView& w, auto& cx) {
    w.stop_target(id, cx);
    w.stop_target(id, cx);
  });
  // Both Stop tasks must have finished before the key count is read.
  ASSERT_TRUE(bg->wait_idle(120s));
  ASSERT_TRUE(await_status_other_than(ok("Stopping target…")));
  EXPECT_EQ(status(), ok("Stopped 'box'."));
  // Two separate keys show that the second Stop did not reuse the first one's key.
  EXPECT_EQ(ui_keys(), keys_before + 2);

  op([&](WorkspaceView& w, auto& cx) { w.probe_target(id, cx); });
  ASSERT_TRUE(await_status_other_than(ok("Probing target…")));
  EXPECT_EQ(status(), ok("'box' is reachable."));

  op([&](WorkspaceView& w, auto& cx) { w.remove_target(id, cx); });
  ASSERT_TRUE(bg->wait_idle(120s));
  // Applies any answer still queued, so the status check below sees every outcome.
  fg->run_until_idle();
  EXPECT_EQ(find("host", "id", id), nullptr);
  EXPECT_EQ(status(), ok("'box' is reachable."));  // a removal shows only a refusal

  // A second removal of the same target is refused by the daemon.
  op([&](WorkspaceView& w, auto& cx) { w.remove_target(id, cx); });
  ASSERT_TRUE(await([&] { return status() && status()->is_error; }));
  EXPECT_TRUE(status()->text.starts_with("[NotFound] ")) << status()->text;
}

TEST_F(SettingsAgainstADaemon, AnSshTargetIsNamedByItsTargetOrItsAlias) {
  op([](WorkspaceView& w, auto& cx) {
    w.settings.new_target_input = "devbox-1";
    // With no alias, the target's own text becomes the display name.
    w.add_target(cx);
  });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  EXPECT_EQ(status(), ok("Added target 'devbox-1' [SSH]. Click Probe or Browse to connect."));

  op([](WorkspaceView& w, auto& cx) {
    w.settings.new_target_input = "devbox-1";
    w.settings.new_target_alias_input = "second";
    w.add_target(cx);
  });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  EXPECT_EQ(status(), ok("Added target 'second' [SSH]. Click Probe or Browse to connect."));
  json second = find("host", "display_name", "second");
  ASSERT_TRUE(second.is_object()) << list("host");
  // The alias only names the record. The SSH target it points at stays the one typed.
  EXPECT_EQ(second["target"]["ssh_alias"], "devbox-1") << second;
}

TEST_F(SettingsAgainstADaemon, AProfileIsAddedConfiguredAndRemoved) {
  op([](WorkspaceView& w, auto& cx) {
    w.settings.new_profile_provider = AccountProvider::codex;
    w.settings.profile_name_input = " work ";
    // Provider and trimmed name combine into the alias "codex:work".
    w.add_account_profile(cx);
  });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  EXPECT_EQ(status(), ok("Added profile 'codex:work'. Click Log in to authenticate."));
  json added = find("account", "alias", "codex:work");
  ASSERT_TRUE(added.is_object()) << list("account");
  EXPECT_EQ(added["kind"], "model");
  EXPECT_EQ(added["provider"], "codex");

  op([&](WorkspaceView& w, auto& cx) {
    w.settings.begin_edit_account(AccountSummary{.alias = "codex:work"});
    // The padding is trimmed before sending, as the stored "corp-sso login" shows.
    w.settings.account_login_cmd_input = "  corp-sso login ";
    w.settings.account_auth_env_input = "WORK_KEY";
    w.save_account_edit(cx);
  });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  EXPECT_EQ(status(), ok("Saved login settings for 'codex:work'."));
  EXPECT_EQ(v().settings.editing_account, std::nullopt);
  json configured = find("account", "alias", "codex:work");
  EXPECT_EQ(configured["login_cmd"], "corp-sso login") << configured;
  EXPECT_EQ(configured["auth_env"], "WORK_KEY") << configured;

  // "Reset Default": both sent empty, and the daemon forgets both.
  op([&](WorkspaceView& w, auto& cx) {
    // The summary carries no login settings, so both inputs are empty when saved.
    w.settings.begin_edit_account(AccountSummary{.alias = "codex:work"});
    w.save_account_edit(cx);
  });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  configured = find("account", "alias", "codex:work");
  EXPECT_FALSE(configured.contains("login_cmd")) << configured;
  EXPECT_FALSE(configured.contains("auth_env")) << configured;

  op([](WorkspaceView& w, auto& cx) {
    // Cleared so the check below shows that a successful removal sets no status.
    w.settings.status.reset();
    w.remove_account("codex:work", cx);
  });
  ASSERT_TRUE(bg->wait_idle(120s));
  fg->run_until_idle();
  EXPECT_EQ(find("account", "alias", "codex:work"), nullptr);
  EXPECT_EQ(status(), std::nullopt);

  // The daemon refuses this removal, and the account stays listed.
  op([](WorkspaceView& w, auto& cx) { w.remove_account("local:this-mac", cx); });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  EXPECT_TRUE(status()->is_error);
  EXPECT_TRUE(status()->text.starts_with("[InvalidArgument] ")) << status()->text;
  EXPECT_TRUE(find("account", "alias", "local:this-mac").is_object());
}

// The window's log at its most detailed, written to standard error as the window writes it, for
// the life of the object.
class TraceLogToStderr {
 public:
  // Keeps the current default logger so it can be restored later.
  TraceLogToStderr() : previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>(
        "wexl-trace", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~TraceLogToStderr() {
    // Flushes before restoring, so every line is written out before the capture is read.
    spdlog::default_logger()->flush();
    spdlog::set_default_logger(previous_);
  }

 private:
  std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(SettingsAgainstADaemon, ASharedVariableIsSetWithoutTheWindowKeepingOrLoggingItsValue) {
  const std::string secret = "ghp_window-secret-7f3a9c";
  {
    // Captures file descriptor 2 for the scope: everything the window writes to standard error.
    wexl::testing::StdoutCapture window_stderr(STDERR_FILENO);
    std::string window_log;
    {
      // Scoped so the logger is flushed and restored before the captured text is read.
      TraceLogToStderr trace;
      // Proves the capture sees the log, so the missing value below means something.
      spdlog::trace("window trace log on");  // shows the capture sees the window's log
      op([&](WorkspaceView& w, auto& cx) {
        w.settings.env_name_input = " WEXL_TEST_TOKEN ";
        w.settings.env_value_input = secret;
        w.submit_env_var(cx);
      });
      // Returning early from here still runs both destructors.
      ASSERT_TRUE(await_status_other_than(std::nullopt));
    }
    window_log = window_stderr.text();
    EXPECT_NE(window_log.find("window trace log on"), std::string::npos);
    EXPECT_EQ(window_log.find(secret), std::string::npos) << window_log;
  }
  // The trimmed name is shown, and "(All)" as the scope.
  EXPECT_EQ(status(), ok("Sharing 'WEXL_TEST_TOKEN' (All)."));
  // Both inputs are emptied once the value has been sent.
  EXPECT_EQ(v().settings.env_value_input, "");
  EXPECT_EQ(v().settings.env_name_input, "");
  json set = find("env", "name", "WEXL_TEST_TOKEN");
  ASSERT_TRUE(set.is_object()) << list("env");
  EXPECT_EQ(set["value_present"], true) << set;
  EXPECT_EQ(set["source"], "keyring_file") << set;
  // The daemon's own trace log must not hold the value either.
  EXPECT_EQ(wexl::testing::read_file(daemon_log()).find(secret), std::string::npos);
}

TEST_F(SettingsAgainstADaemon, SharedVariablesAreSharedToggledRescopedAndRemoved) {
  op([](WorkspaceView& w, auto& cx) {
    w.settings.env_scope_draft = EnvScope::agents_only;
    w.settings.env_name_input = "WEXL_TEST_SHARED";
    // No value is typed, and the listing below reports the source as host_env.
    w.submit_env_var(cx);
  });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  EXPECT_EQ(status(), ok("Sharing 'WEXL_TEST_SHARED' (Agents)."));
  json shared = find("env", "name", "WEXL_TEST_SHARED");
  ASSERT_TRUE(shared.is_object()) << list("env");
  EXPECT_EQ(shared["source"], "host_env");
  EXPECT_EQ(shared["scope"], "agents_only");
  EXPECT_EQ(shared["enabled"], true);

  // The quiet row operations: each shows in the list, none in the status line.
  op([](WorkspaceView& w, auto& cx) {
    w.settings.status.reset();
    // Run with the status cleared, so the check at the end shows that none of these row operations
    // set one.
    w.share_detected_env_var("WEXL_TEST_DETECTED", cx);
  });
  ASSERT_TRUE(await([&] { return find("env", "name", "WEXL_TEST_DETECTED").is_object(); }));
  EXPECT_EQ(find("env", "name", "WEXL_TEST_DETECTED")["scope"], "agents_only");

  op([](WorkspaceView& w, auto& cx) { w.set_env_var_enabled("WEXL_TEST_SHARED", false, cx); });
  // Each change is polled through the command line until it shows.
  ASSERT_TRUE(await([&] { return find("env", "name", "WEXL_TEST_SHARED")["enabled"] == false; }));
  op([](WorkspaceView& w, auto& cx) {
    w.set_env_var_scope("WEXL_TEST_SHARED", EnvScope::shells_only, cx);
  });
  ASSERT_TRUE(
      await([&] { return find("env", "name", "WEXL_TEST_SHARED")["scope"] == "shells_only"; }));
  EXPECT_EQ(find("env", "name", "WEXL_TEST_SHARED")["enabled"], false);  // untouched
  op([](WorkspaceView& w, auto& cx) { w.remove_env_var("WEXL_TEST_SHARED", cx); });
  ASSERT_TRUE(await([&] { return find("env", "name", "WEXL_TEST_SHARED").is_null(); }));
  // Drains every outstanding task and its apply step before the status is checked.
  ASSERT_TRUE(bg->wait_idle(120s));
  fg->run_until_idle();
  EXPECT_EQ(status(), std::nullopt);

  // A refusal of the daemon's own name check shows in the status line.
  op([](WorkspaceView& w, auto& cx) { w.share_detected_env_var("NOT A NAME", cx); });
  ASSERT_TRUE(await_status_other_than(std::nullopt));
  EXPECT_TRUE(status()->is_error);
  EXPECT_TRUE(status()->text.starts_with("[InvalidArgument] ")) << status()->text;
}

TEST_F(SettingsAgainstADaemon, StartingWhileTheDaemonIsGoneEndsDisconnected) {
  // All daemons are gone, and the view's client is set to run /bin/false as its daemon executable.
  home.stop_all();
  op([](WorkspaceView& w, auto& cx) { w.start_target("hst_gone", cx); });
  // Waits past the in-progress text. The outcome must be an error marked [Disconnected].
  ASSERT_TRUE(await_status_other_than(ok("Starting target…")));
  ASSERT_TRUE(status());
  EXPECT_TRUE(status()->is_error);
  EXPECT_TRUE(status()->text.starts_with("[Disconnected] ")) << status()->text;
}

}  // namespace
}  // namespace wexl::ui
