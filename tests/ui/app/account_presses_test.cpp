// The Accounts tab of the settings modal, pressed and typed into in the window's frame, against
// a scripted daemon: what each control sends (the new profile, the login settings, the login
// session, the removal) and what stays in the window only (the default profile, Set Key).

#include <gtest/gtest.h>

#include "tests/ui/app/settings_ops_fixture.h"

namespace wexl::ui::testing {
namespace {

// The optional key variable lets a listed account show "Set Key" instead of a login of its own.
AccountSummary listed(std::string alias, AccountProvider provider = AccountProvider::claude,
                      std::optional<std::string> auth_env = std::nullopt) {
  return AccountSummary{.id = *AccountId::parse("acc_0123456789abcdef"),
                        .kind = AccountKind::model,
                        .provider = provider,
                        .alias = std::move(alias),
                        .auth_env = std::move(auth_env)};
}

class AccountPresses : public SettingsOpsTest {
 protected:
  // Control ids end in the account's position in this list from zero, so "-1" controls act on
  // 'claude:work' and "-2" on 'codex:api'.
  void SetUp() override {
    SettingsOpsTest::SetUp();
    op([&](WorkspaceView& w, auto& cx) {
      w.link.snapshot.accounts = {listed("claude:default"), listed("claude:work"),
                                  listed("codex:api", AccountProvider::codex, "OPENAI_API_KEY")};
      w.settings.tab = SettingsTab::accounts;
      w.open_settings(window, cx);
    });
    settle();
  }

  // The frame is rebuilt first so the bounds match the current layout; the click lands at the
  // centre of the control, and a missing id fails the test.
  void press(const std::string& id) {
    window.build_frame();
    auto b = window.bounds_of(id);
    ASSERT_TRUE(b) << id;
    Point at{b->x + b->width / 2, b->y + b->height / 2};
    window.mouse_down(MouseEvent{.position = at});
    window.mouse_up(MouseEvent{.position = at});
    settle();
  }
  void type(std::string name, std::string text = "", Modifiers m = {}) {
    window.build_frame();
    window.key_down(KeyEvent{.key = std::move(name), .text = std::move(text), .modifiers = m});
    settle();
  }
  void type_text(const std::string& text) {
    // A space is sent under the key name "space"; every other character is its own key name, with
    // the character as its text.
    for (char c : text) type(c == ' ' ? "space" : std::string(1, c), std::string(1, c));
  }
  bool is_open() const { return v().overlays.is_open(OverlayKind::Settings); }
};

TEST_F(AccountPresses, TheChosenChipAndTypedNameAddAProfileByEnterOrButton) {
  press("add-prov-codex");
  type_text("work");
  type("enter");
  // Each add goes out on its own background task: the first is awaited so that the order
  // received is the order added.
  ASSERT_TRUE(await_requests<request::AccountAdd>(1));
  // The name " team " is trimmed and prefixed by the AWS chip, giving "aws:team" with kind
  // compute.
  press("add-prov-aws");
  type_text(" team ");
  press("btn-add-subscription");
  drain();
  auto sent = received<request::AccountAdd>();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (request::AccountAdd{.kind = AccountKind::model,
                                          .provider = AccountProvider::codex,
                                          .alias = "codex:work"}));
  EXPECT_EQ(sent[1], (request::AccountAdd{.kind = AccountKind::compute,
                                          .provider = AccountProvider::aws,
                                          .alias = "aws:team"}));
  EXPECT_TRUE(is_open());
}

TEST_F(AccountPresses, EnterSaveAndResetSendTheEditorsFieldsEvenWhenEmpty) {
  struct Case {
    const char* how;
    request::AccountConfigure sent;
  };
  const Case cases[] = {
      {"enter", {.selector = "claude:work", .login_cmd = "corp-sso login", .auth_env = ""}},
      {"acc-edit-save", {.selector = "claude:work", .login_cmd = "corp-sso login", .auth_env = ""}},
      // Whatever was typed, Reset Default sends two empty texts.
      {"acc-edit-reset", {.selector = "claude:work", .login_cmd = "", .auth_env = ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Closing any open editor first means each case opens a fresh form for 'claude:work' and types
    // into it from empty.
    op([](WorkspaceView& w, auto&) { w.settings.cancel_edit_account(); });
    press("acc-cfg-1");
    type_text("  corp-sso login  ");
    if (std::string(c.how) == "enter") {
      type("enter");
    } else {
      press(c.how);
    }
    // After the save, keyboard focus is back on the modal rather than on a field.
    EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
    drain();
    auto sent = received<request::AccountConfigure>();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), c.sent);
  }
  EXPECT_EQ(received<request::AccountConfigure>().size(), 3u);
}

TEST_F(AccountPresses, LogInClosesTheModalAndAsksForALoginSessionHere) {
  op([](WorkspaceView& w, auto& cx) {
    // The login session is asked for at this location, so its host id and directory appear in the
    // request.
    w.set_location(local_host_id(), "/srv/proj", std::nullopt, cx);
  });
  press("acc-cfg-1");
  press("acc-login-1");
  EXPECT_FALSE(is_open());
  EXPECT_FALSE(v().settings.editing_account);
  ASSERT_TRUE(await_requests<request::AccountLoginSession>(1));
  EXPECT_EQ(received<request::AccountLoginSession>()[0],
            (request::AccountLoginSession{
                .selector = "claude:work", .target = "hst_local", .cwd = "/srv/proj"}));
}

TEST_F(AccountPresses, RemoveClosesThatAccountsEditorAndSendsTheAlias) {
  press("acc-cfg-1");
  press("acc-rm-1");
  EXPECT_FALSE(v().settings.editing_account);
  ASSERT_TRUE(await_requests<request::AccountRemove>(1));
  EXPECT_EQ(received<request::AccountRemove>()[0].selector, "claude:work");
  // Another account's editor stays open.
  press("acc-cfg-2");
  press("acc-rm-1");
  ASSERT_TRUE(await_requests<request::AccountRemove>(2));
  EXPECT_EQ(v().settings.editing_account, "codex:api");
  EXPECT_TRUE(is_open());
}

TEST_F(AccountPresses, DefaultAndSetKeyStayInTheWindow) {
  // Choosing the default profile only records it in the window; nothing is sent.
  press("acc-default-1");
  EXPECT_EQ(v().last_agent_profile, "claude:work");
  press("acc-login-2");  // "Set Key": a key variable and no login of its own
  // "Set Key" switches to the Environment tab with the account's key variable filled in, and sends
  // no frame.
  EXPECT_EQ(v().settings.tab, SettingsTab::environment);
  EXPECT_EQ(v().settings.env_name_input, "OPENAI_API_KEY");
  drain();
  EXPECT_TRUE(frames_of("account_configure").empty());
  EXPECT_TRUE(frames_of("account_login_session").empty());
  EXPECT_TRUE(frames_of("env_set").empty());
  EXPECT_TRUE(frames_of("env_share").empty());
}

}  // namespace
}  // namespace wexl::ui::testing
