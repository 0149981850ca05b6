// The Accounts tab's operations against a scripted daemon: the alias, kind and provider a new
// profile is sent with, the login settings sent present even when empty, and which edit form an
// answer closes.

#include <gtest/gtest.h>

#include "tests/ui/app/settings_ops_fixture.h"

namespace wexl::ui::testing {
namespace {

using wexl::testing::ServerReply;

// Every summary built here parses the same fixed id and has kind model, so accounts differ only in
// alias and provider; the parse result is dereferenced unchecked, so the literal must stay a valid
// id.
AccountSummary account(std::string alias, AccountProvider provider = AccountProvider::claude) {
  return AccountSummary{.id = *AccountId::parse("acc_0123456789abcdef"),
                        .kind = AccountKind::model,
                        .provider = provider,
                        .alias = std::move(alias)};
}

// The reply carries a model account under the given alias with the default provider, whatever
// provider the request named; only its alias reaches the status text these tests check.
ServerReply account_answer(const RequestFrame& frame, std::string alias) {
  return wexl::testing::answer(frame, response_data::Account{account(std::move(alias))});
}

class AccountOps : public SettingsOpsTest {
 protected:
  // The daemon takes every profile under the alias it was sent.
  void accept_adds() {
    // The handler echoes the requested alias, so the status after each add names exactly the alias
    // that was sent.
    answer_with<request::AccountAdd>([](const request::AccountAdd& add, const RequestFrame& f) {
      return account_answer(f, add.alias);
    });
  }
};

// One row pairs the typed name and the selected provider chip with the whole AccountAdd expected
// on the wire.
struct ProfileCase {
  const char* name;
  AccountProvider chip;
  request::AccountAdd sent;
};

TEST_F(AccountOps, ANewProfileTakesItsKindProviderAndAliasPrefixFromTheChip) {
  using enum AccountKind;
  using P = AccountProvider;
  // AWS and plim chips give kind compute, the others model; the chip's prefix is not always its
  // provider name ("agy:" for antigravity), and "  dev \t" is trimmed to "dev" before the prefix,
  // giving "codex:dev".
  const ProfileCase cases[] = {
      {"work", P::claude, {model, P::claude, "claude:work"}},
      {"work", P::codex, {model, P::codex, "codex:work"}},
      {"work", P::antigravity, {model, P::antigravity, "agy:work"}},
      {"work", P::aws, {compute, P::aws, "aws:work"}},
      {"work", P::plim, {compute, P::plim, "plim:work"}},
      // A name with a colon is the whole alias; kind and provider still follow the chip.
      {"personal:codex", P::claude, {model, P::claude, "personal:codex"}},
      {"team:claude", P::codex, {model, P::codex, "team:claude"}},
      {"  dev \t", P::codex, {model, P::codex, "codex:dev"}},
  };
  accept_adds();
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.sent.alias);
    // Requests accumulate across iterations, so the count before this add is kept to check that
    // exactly one more was sent.
    size_t before = received<request::AccountAdd>().size();
    op([&](WorkspaceView& w, auto& cx) {
      // A failed status is planted first so the check below proves the add clears it.
      w.settings.status = failed("earlier");
      w.settings.new_profile_provider = c.chip;
      w.settings.profile_name_input = c.name;
      w.add_account_profile(cx);
      // The field is emptied and the status cleared before any answer.
      EXPECT_EQ(w.settings.profile_name_input, "");
      EXPECT_EQ(w.settings.status, std::nullopt);
    });
    // The answer only updates the status once the background request is drained.
    drain();
    auto sent = received<request::AccountAdd>();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back(), c.sent);
    EXPECT_EQ(status(), ok("Added profile '" + c.sent.alias + "'. Click Log in to authenticate."));
    // The chip stays selected after an add, ready for the next profile of the same provider.
    EXPECT_EQ(settings().new_profile_provider, c.chip);
  }
}

// A refused name stays in the field as typed, spaces and tab included, so the user can correct it.
TEST_F(AccountOps, ABlankNameIsRefusedAndASecondQuickAddFindsTheFieldEmpty) {
  op([](WorkspaceView& w, auto& cx) {
    w.settings.profile_name_input = " \t ";
    w.add_account_profile(cx);
  });
  EXPECT_EQ(status(), failed("Enter a profile name (for example: work or personal)."));
  EXPECT_EQ(settings().profile_name_input, " \t ");

  op([](WorkspaceView& w, auto& cx) {
    w.settings.profile_name_input = "work";
    w.add_account_profile(cx);
    // The second call finds the field the first call emptied and is refused like a blank name, so
    // only one request goes out.
    w.add_account_profile(cx);
  });
  drain();
  EXPECT_EQ(received<request::AccountAdd>().size(), 1u);
  // The acknowledgement the scripted daemon gives by default is no account: nothing shows.
  EXPECT_EQ(status(), failed("Enter a profile name (for example: work or personal)."));
}

// An error answer shows its code in brackets before the daemon's message; the emptied field stays
// empty and the chip keeps its choice.
TEST_F(AccountOps, ARefusedAddShowsTheErrorAndDoesNotBringTheNameBack) {
  answer_with<request::AccountAdd>([](const request::AccountAdd&, const RequestFrame& f) {
    return wexl::testing::error_answer(f, ErrorCode::invalid_argument, "alias already exists");
  });
  op([](WorkspaceView& w, auto& cx) {
    w.settings.new_profile_provider = AccountProvider::plim;
    w.settings.profile_name_input = "work";
    w.add_account_profile(cx);
  });
  drain();
  EXPECT_EQ(status(), failed("[InvalidArgument] alias already exists"));
  EXPECT_EQ(settings().profile_name_input, "");
  EXPECT_EQ(settings().new_profile_provider, AccountProvider::plim);
}

TEST_F(AccountOps, LoginSettingsAreSentTrimmedAndPresentEvenWhenEmpty) {
  // No edit form: nothing is sent and nothing redraws.
  op([](WorkspaceView& w, auto& cx) { w.save_account_edit(cx); });
  EXPECT_TRUE(redraws().empty());

  // The login command is trimmed, and the empty key variable is still sent as an empty text rather
  // than left out.
  op([](WorkspaceView& w, auto& cx) {
    w.settings.begin_edit_account(account("claude:work"));
    w.settings.account_login_cmd_input = "  corp-sso login  ";
    w.settings.account_auth_env_input = "";
    w.save_account_edit(cx);
  });
  drain();
  // "Reset Default" empties both fields, then saves.
  op([](WorkspaceView& w, auto& cx) {
    w.settings.account_login_cmd_input.clear();
    w.settings.account_auth_env_input.clear();
    w.save_account_edit(cx);
  });
  drain();
  auto sent = received<request::AccountConfigure>();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0],
            (request::AccountConfigure{
                .selector = "claude:work", .login_cmd = "corp-sso login", .auth_env = ""}));
  EXPECT_EQ(sent[1], (request::AccountConfigure{
                         .selector = "claude:work", .login_cmd = "", .auth_env = ""}));
  // Each save goes out under its own request key.
  EXPECT_TRUE(distinct_keys(keys_of("account_configure")));
}

TEST_F(AccountOps, ASaveAnsweredAfterAnotherFormOpenedClosesThatFormWithTheSavedAlias) {
  // The promise holds the daemon's answer back until the second form has been opened below.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  answer_with<request::AccountConfigure>(
      [released](const request::AccountConfigure& c, const RequestFrame& f) {
        ServerReply reply = account_answer(f, c.selector);
        reply.release = released;
        return reply;
      });
  op([](WorkspaceView& w, auto& cx) {
    w.settings.begin_edit_account(account("claude:a"));
    w.save_account_edit(cx);
  });
  // Waiting for the request makes sure the first save left before the form is switched to another
  // account.
  ASSERT_TRUE(await_requests<request::AccountConfigure>(1));
  op([](WorkspaceView& w, auto&) {
    w.settings.begin_edit_account(account("claude:b"));
    w.settings.account_login_cmd_input = "b-login";
  });
  // Released now, the answer for 'claude:a' arrives while the form for 'claude:b' is open; it
  // still closes that form and clears its typed login command.
  release.set_value();
  drain();
  EXPECT_EQ(status(), ok("Saved login settings for 'claude:a'."));
  EXPECT_EQ(settings().editing_account, std::nullopt);
  EXPECT_EQ(settings().account_login_cmd_input, "");
}

// On a refusal the form stays on the same account with the typed key variable kept, so the save
// can be retried.
TEST_F(AccountOps, ARefusedSaveKeepsTheFormOpen) {
  answer_with<request::AccountConfigure>(
      [](const request::AccountConfigure&, const RequestFrame& f) {
        return wexl::testing::error_answer(f, ErrorCode::not_found, "no account 'claude:gone'");
      });
  op([](WorkspaceView& w, auto& cx) {
    w.settings.begin_edit_account(account("claude:gone"));
    w.settings.account_auth_env_input = "GONE_KEY";
    w.save_account_edit(cx);
  });
  drain();
  EXPECT_EQ(status(), failed("[NotFound] no account 'claude:gone'"));
  EXPECT_EQ(settings().editing_account, "claude:gone");
  EXPECT_EQ(settings().account_auth_env_input, "GONE_KEY");
}

TEST_F(AccountOps, RemovingClosesOnlyItsOwnFormAtOnceAndShowsOnlyARefusal) {
  // Only the built-in alias is refused; any other removal succeeds with a Deleted answer.
  answer_with<request::AccountRemove>([](const request::AccountRemove& r, const RequestFrame& f) {
    if (r.selector == "claude:default") {
      return wexl::testing::error_answer(f, ErrorCode::invalid_argument, "built-in account");
    }
    return wexl::testing::answer(f, response_data::Deleted{"acc_0123456789abcdef"});
  });
  op([](WorkspaceView& w, auto& cx) {
    w.settings.begin_edit_account(account("claude:work"));
    w.settings.status = ok("kept");
    w.remove_account("codex:other", cx);
    EXPECT_EQ(w.settings.editing_account, "claude:work");  // another account's form stays
    w.remove_account("claude:work", cx);
    EXPECT_EQ(w.settings.editing_account, std::nullopt);  // its own closes before the answer
  });
  drain();
  // Successful removals leave the earlier status untouched.
  EXPECT_EQ(status(), ok("kept"));

  op([](WorkspaceView& w, auto& cx) { w.remove_account("claude:default", cx); });
  drain();
  EXPECT_EQ(status(), failed("[InvalidArgument] built-in account"));
  // All three removals were sent, the refused one included, each under a distinct key.
  EXPECT_EQ(received<request::AccountRemove>().size(), 3u);
  EXPECT_TRUE(distinct_keys(keys_of("account_remove")));
}

}  // namespace
}  // namespace wexl::ui::testing
