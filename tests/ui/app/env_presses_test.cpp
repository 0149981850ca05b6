// The Environment tab's presses and keys in the drawn window, against a scripted daemon: which
// request each chip, row control and submit sends, with the values the frame showed, and that
// the lists change only when the daemon's event arrives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/app/settings_ops_fixture.h"

namespace wexl::ui::testing::envpress {
namespace {

SharedEnvVar shared(std::string name, EnvScope scope = EnvScope::all_sessions, bool enabled = true,
                    EnvSource source = EnvSource::keyring_file) {
  return {.name = std::move(name),
          .source = source,
          .scope = scope,
          .enabled = enabled,
          .value_present = true};
}

class EnvPresses : public SettingsOpsTest {
 protected:
  void SetUp() override {
    SettingsOpsTest::SetUp();
    op([&](WorkspaceView& w, auto& cx) {
      w.settings.tab = SettingsTab::environment;
      w.open_settings(window, cx);
    });
    window.build_frame();
  }

  void lists(std::vector<SharedEnvVar> vars, std::vector<std::string> detected = {}) {
    WorkspaceSnapshot snapshot;
    snapshot.shared_env = std::move(vars);
    snapshot.detected_env_names = std::move(detected);
    op([&](WorkspaceView& w, auto& cx) { w.apply_daemon_event(std::move(snapshot), cx); });
    window.build_frame();
  }
  void event(DaemonEvent e) {
    op([&](WorkspaceView& w, auto& cx) { w.apply_daemon_event(std::move(e), cx); });
    window.build_frame();
  }

  bool shown(const std::string& id) {
    window.build_frame();
    return window.bounds_of(id).has_value();
  }
  void press(const std::string& id) {
    window.build_frame();
    auto b = window.bounds_of(id);
    ASSERT_TRUE(b) << "no element " << id;
    Point at{b->x + b->width / 2, b->y + b->height / 2};
    window.mouse_down({MouseButton::Left, at});
    window.mouse_up({MouseButton::Left, at});
    settle();
  }
  void key(std::string name, std::string typed = "") {
    window.build_frame();
    window.key_down({.key = std::move(name), .text = std::move(typed)});
    settle();
  }
  void type(const std::string& text) {
    for (char c : text) key(std::string(1, c), std::string(1, c));
  }
};

TEST_F(EnvPresses, ADetectedChipSharesUnderTheDraftScopeAtThePressAndGoesWithTheEvent) {
  lists({shared("HF_TOKEN")}, {"GITHUB_TOKEN", "HF_TOKEN"});
  op([](WorkspaceView& w, auto&) {
    w.settings.env_name_input = "TYPED";
    w.settings.env_value_input = "typed value";
  });
  press("env-scope-draft");
  press("env-scope-draft");  // Shells
  notified.clear();
  press("env-suggest-0");
  ASSERT_TRUE(await_requests<request::EnvShare>(1));
  drain();
  // Nothing moves until the daemon says so; a second press asks again.
  EXPECT_TRUE(shown("env-suggest-0"));
  EXPECT_FALSE(shown("env-toggle-1"));
  press("env-suggest-0");
  ASSERT_TRUE(await_requests<request::EnvShare>(2));
  drain();
  EXPECT_EQ(received<request::EnvShare>(),
            (std::vector{request::EnvShare{"GITHUB_TOKEN", EnvScope::shells_only, true},
                         request::EnvShare{"GITHUB_TOKEN", EnvScope::shells_only, true}}));
  EXPECT_EQ(settings().env_name_input, "TYPED");
  EXPECT_EQ(settings().env_value_input, "typed value");
  EXPECT_EQ(status(), std::nullopt);

  event(shared("GITHUB_TOKEN", EnvScope::shells_only, true, EnvSource::host_env));
  EXPECT_FALSE(shown("env-suggest-0"));
  EXPECT_TRUE(shown("env-toggle-1"));
}

TEST_F(EnvPresses, RowControlsSendWhatTheRowShowedUntilTheEventChangesIt) {
  lists({shared("A_OFF", EnvScope::shells_only, false), shared("B_ON", EnvScope::all_sessions)});
  // Each press's request goes out on its own background task: the test waits for one before the
  // next press so the order received is the order pressed.
  const char* presses[] = {"env-scope-0",
                           "env-scope-0",  // before the event: the same step again, not a further one
                           "env-scope-1", "env-toggle-0", "env-toggle-1"};
  size_t sent = 0;
  for (const char* control : presses) {
    press(control);
    ASSERT_TRUE(await_requests<request::EnvUpdate>(++sent)) << control;
  }
  drain();
  EXPECT_EQ(received<request::EnvUpdate>(),
            (std::vector{request::EnvUpdate{.name = "A_OFF", .scope = EnvScope::all_sessions},
                         request::EnvUpdate{.name = "A_OFF", .scope = EnvScope::all_sessions},
                         request::EnvUpdate{.name = "B_ON", .scope = EnvScope::agents_only},
                         request::EnvUpdate{.name = "A_OFF", .enabled = true},
                         request::EnvUpdate{.name = "B_ON", .enabled = false}}));

  event(shared("A_OFF", EnvScope::all_sessions, false));
  press("env-scope-0");
  ASSERT_TRUE(await_requests<request::EnvUpdate>(6));

  press("env-rm-1");
  ASSERT_TRUE(await_requests<request::EnvRemove>(1));
  drain();
  EXPECT_EQ(received<request::EnvUpdate>().back(),
            (request::EnvUpdate{.name = "A_OFF", .scope = EnvScope::agents_only}));
  EXPECT_EQ(received<request::EnvRemove>(), (std::vector{request::EnvRemove{"B_ON"}}));
  EXPECT_TRUE(shown("env-rm-1"));  // no confirmation, and no change before the event
  event(daemon_event::EnvVarRemoved{"B_ON"});
  EXPECT_FALSE(shown("env-rm-1"));
  EXPECT_TRUE(shown("env-rm-0"));
}

TEST_F(EnvPresses, RotateThenSubmitStoresTheValueUnderTheDraftScope) {
  lists({shared("STORED", EnvScope::agents_only)});
  press("env-setval-0");
  type("n3w");
  key("enter");
  ASSERT_TRUE(await_requests<request::EnvSet>(1));
  drain();
  EXPECT_EQ(received<request::EnvSet>(),
            (std::vector{request::EnvSet{"STORED", "n3w", EnvScope::all_sessions, true}}));
  // The press itself sent nothing.
  EXPECT_TRUE(received<request::EnvUpdate>().empty());
  EXPECT_TRUE(received<request::EnvShare>().empty());
  EXPECT_EQ(settings().env_name_input, "");
  EXPECT_EQ(settings().env_value_input, "");
}

TEST_F(EnvPresses, TheShareButtonSharesANameAloneAndStoresATypedValue) {
  press("env-name-input");
  type("MY_KEY");
  press("btn-share-env");
  ASSERT_TRUE(await_requests<request::EnvShare>(1));
  // The form empties when the answer is applied, not when the request leaves: the next name is
  // typed into the emptied field.
  drain();
  ASSERT_EQ(settings().env_name_input, "");

  press("env-scope-draft");  // Agents
  press("env-name-input");
  type("API");
  key("tab");
  type("s e");
  press("btn-share-env");
  ASSERT_TRUE(await_requests<request::EnvSet>(1));
  drain();
  EXPECT_EQ(received<request::EnvShare>(),
            (std::vector{request::EnvShare{"MY_KEY", EnvScope::all_sessions, true}}));
  EXPECT_EQ(received<request::EnvSet>(),
            (std::vector{request::EnvSet{"API", "s e", EnvScope::agents_only, true}}));
}

}  // namespace
}  // namespace wexl::ui::testing::envpress
