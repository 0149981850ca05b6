// The printed forms of answers: the JSON envelope byte for byte and the human lines.

#include "cli/print.h"

#include <gtest/gtest.h>

#include <functional>

namespace wexl::cli {
namespace {

// Dereferences the parse result directly, so callers pass only well-formed ids with the ses_
// prefix.
SessionId sid(const char* t) { return *SessionId::parse(t); }

TEST(Envelope, PongAndErrors) {
  // The envelope is indented by two spaces, keeps the key order schema_version, ok, data, error,
  // ends with a newline, and wraps the answer in data as a type and a value.
  EXPECT_EQ(response_envelope(response_data::Pong{77, 1}),
            "{\n  \"schema_version\": 1,\n  \"ok\": true,\n  \"data\": {\n    \"type\": \"pong\",\n"
            "    \"value\": {\n      \"pid\": 77,\n      \"schema_version\": 1\n    }\n  },\n"
            "  \"error\": null\n}\n");
  // On failure data is null and error carries code, message and retryable, in that order.
  EXPECT_EQ(error_envelope(make_error(ErrorCode::invalid_argument, "bad", false)),
            "{\n  \"schema_version\": 1,\n  \"ok\": false,\n  \"data\": null,\n  \"error\": {\n"
            "    \"code\": \"invalid_argument\",\n    \"message\": \"bad\",\n"
            "    \"retryable\": false\n  }\n}\n");
  // The optional fourth argument of make_error adds a hint key after retryable; without it the
  // error object ends at retryable, as in the case above.
  std::string with_hint = error_envelope(make_error(ErrorCode::not_found, "x", false, "h"));
  EXPECT_NE(with_hint.find("\"retryable\": false,\n    \"hint\": \"h\"\n  }"), std::string::npos);
  // A DataWriter writes its own data object, for answers that have no ResponseData variant.
  DataWriter local = [](json::Writer& w) {
    w.begin_object();
    w.key("session_id");
    w.string("ses_a");
    w.key("bytes_written");
    w.unsigned_int(3);
    w.end_object();
  };
  // With a writer and a null second argument, envelope_text puts the written object into data as
  // it is, without the type and value wrapper that response_envelope adds.
  EXPECT_EQ(
      envelope_text(&local, nullptr),
      "{\n  \"schema_version\": 1,\n  \"ok\": true,\n  \"data\": {\n"
      "    \"session_id\": \"ses_a\",\n    \"bytes_written\": 3\n  },\n  \"error\": null\n}\n");
}

// Every target shares host id hst_x and display name X. The brace list follows the field order of
// TargetSummary, which puts availability before cwd, unlike the parameters.
TargetSummary target(TargetKind kind, std::optional<std::string> compute,
                     std::optional<std::string> cwd, HostAvailability availability) {
  return {*HostId::parse("hst_x"), "X",           std::move(kind), std::move(compute),
          std::move(availability), std::move(cwd)};
}

// A local session at /w with compute alias local:this-mac and no model account; its human lines
// print the target as hst_local:/w and the model as none.
SessionSummary session(const char* id, const char* title, AttentionState attention,
                       std::optional<SessionId> parent = std::nullopt) {
  SessionSummary s;
  s.id = sid(id);
  s.title = title;
  s.parent_session_id = parent;
  s.target_id = local_host_id();
  s.cwd = "/w";
  s.compute_account_alias = "local:this-mac";
  s.attention = attention;
  return s;
}

// Every account shares id acc_a and is a model account, so only provider, alias and login fields
// tell the lines apart.
AccountSummary account(AccountProvider provider, std::string alias) {
  AccountSummary a;
  a.id = *AccountId::parse("acc_a");
  a.kind = AccountKind::model;
  a.provider = provider;
  a.alias = std::move(alias);
  return a;
}

TEST(HumanText, EveryAnswer) {
  // With auth_env set, the last column shows env:$KEY even though login_cmd is also set. with_cmd
  // shows its login command with the surrounding spaces trimmed. An account with neither shows -.
  auto with_env = account(AccountProvider::claude, "claude:w");
  with_env.auth_env = "KEY";
  with_env.login_cmd = "x";
  auto with_cmd = account(AccountProvider::codex, "codex:w");
  with_cmd.login_cmd = "  my login  ";
  with_cmd.login_state = LoginState::logged_in;
  MailMessage unread{
      *MessageId::parse("msg_a"), std::nullopt, sid("ses_b"), "a\tb\nc\x1b", 1, std::nullopt};
  // Acknowledged mail, with an acked time of 2, prints [ack] and its sender's id.
  MailMessage read{*MessageId::parse("msg_b"), sid("ses_a"), sid("ses_b"), "hi", 1, 2};
  // Folder lines show host:cwd when both are set, - when only a host is set, and the bare cwd when
  // there is no host.
  FolderSummary both{*FolderId::parse("fld_a"), "p", local_host_id(), "/p", 1};
  FolderSummary target_only{*FolderId::parse("fld_b"), "q", local_host_id(), std::nullopt, 1};
  FolderSummary cwd_only{*FolderId::parse("fld_c"), "r", std::nullopt, "/r", 1};
  // In tree mode child is indented two spaces under its parent ses_p. needs_input prints as ? and
  // unread_result as a check mark.
  auto child = session("ses_c", "child", AttentionState::needs_input, sid("ses_p"));
  auto parent = session("ses_p", "parent", AttentionState::unread_result);
  auto with_model = session("ses_m", "Claude", AttentionState::idle);
  with_model.model_account_alias = "claude:w";

  // Each case pairs an answer and the tree flag with its exact human text; empty lists and empty
  // target lists print nothing at all.
  struct Case {
    ResponseData data;
    bool tree;
    std::string text;
  } cases[] = {
      {response_data::Pong{7, 1}, false, "reviv pid=7 schema=1\n"},
      {response_data::Snapshot{}, false, "seq=0 targets=0 accounts=0 folders=0 sessions=0\n"},
      {response_data::Targets{}, false, ""},
      {response_data::Target{target(target_kind::Ssh{"box", "h"}, std::nullopt, "/w",
                                    host_availability::SsoExpired{"p"})},
       false, "hst_x\t[SSH]\tX\tsso_expired\tssh box (h)\tcompute=-\tcwd=/w\n"},
      {response_data::DirEntries{local_host_id(), "/p", {}}, false, "/p (0 entries)\n"},
      {response_data::DirEntries{
           local_host_id(),
           "/p",
           {{"g", "/p/g", true, true}, {"d", "/p/d", true, false}, {"f", "/p/f", false, false}}},
       false, "/p (3 entries)\n  [git]\tg\n  [dir]\td\n  [file]\tf\n"},
      {response_data::Accounts{{with_env, with_cmd, account(AccountProvider::aws, "x")}}, false,
       "acc_a\tModel\tclaude:w\tUnknown\tenv:$KEY\nacc_a\tModel\tcodex:w\tLoggedIn\tmy login\n"
       "acc_a\tModel\tx\tUnknown\t-\n"},
      {response_data::Account{with_cmd}, false, "acc_a\tcodex:w\tLoggedIn\tmy login\n"},
      {response_data::EnvVars{{{"A", EnvSource::host_env, EnvScope::all_sessions, true, true},
                               {"B", EnvSource::keyring_file, EnvScope::agents_only, true, false},
                               {"C", EnvSource::host_env, EnvScope::shells_only, false, true}}},
       false,
       "A\tHostEnv\tAll\tready\nB\tKeyringFile\tAgents\tunset\nC\tHostEnv\tShells\tdisabled\n"},
      {response_data::Folders{{both, target_only, cwd_only}}, false,
       "fld_a\tp\thst_local:/p\nfld_b\tq\t-\nfld_c\tr\t/r\n"},
      {response_data::Sessions{{parent, child}}, true,
       "ses_p\tparent\t\u2713\thst_local:/w\n  ses_c\tchild\t?\thst_local:/w\n"},
      {response_data::Sessions{{parent, child}}, false,
       "ses_p\tparent\t\u2713\thst_local:/w\nses_c\tchild\t?\thst_local:/w\n"},
      {response_data::Session{with_model}, false,
       "ses_m\tClaude\thst_local:/w\tcompute=local:this-mac\tmodel=claude:w\n"},
      {response_data::Session{parent}, false,
       "ses_p\tparent\thst_local:/w\tcompute=local:this-mac\tmodel=none\n"},
      {response_data::SessionOutput{sid("ses_a"), "no newline", {}, 10, AttentionState::idle},
       false, "no newline"},
      {response_data::Messages{{unread, read}}, false,
       "msg_a\t[new]\tuser -> ses_b\ta\\tb\\nc\\u{1b}\nmsg_b\t[ack]\tses_a -> ses_b\thi\n"},
      {response_data::Messages{}, false, ""},
      {response_data::Ack{"settings"}, false, "ok settings\n"},
      {response_data::Deleted{"X"}, false, "deleted X\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(human_text(c.data, c.tree), c.text);
}

// Every human printer, each stored text replaced in turn by a hostile one: the line must be the
// benign line with that text escaped, so nothing reaches the terminal raw and the columns stay.
TEST(HumanText, EveryPrinterEscapesStoredTexts) {
  // Terminal controls, and a right-to-left override that would show what follows reversed.
  const std::string hostile =
      std::string("a\x1b]0;pwn\x07\x1b[2J\0b\xc2\x9b\x7f\tc\nd", 22) + "\u202Eexe.txt";
  const std::string escaped =
      "a\\u{1b}]0;pwn\\u{7}\\u{1b}[2J\\u{0}b\\u{9b}\\u{7f}\\tc\\nd\\u{202e}exe.txt";
  // A plain word that passes through every printer unchanged, so its places in the benign line
  // show where each stored text lands.
  const std::string mark = "MARK";

  using Build = std::function<ResponseData(const std::string&)>;
  // Builds an available ssh target in which any one printed text can be swapped for the hostile
  // string.
  auto ssh_target = [](std::string alias, std::string host, std::string name, std::string cwd,
                       std::string compute) {
    TargetSummary t = target(target_kind::Ssh{std::move(alias), std::move(host)},
                             std::move(compute), std::move(cwd), host_availability::Available{});
    t.display_name = std::move(name);
    return t;
  };
  // Sets title, cwd and both account aliases, every text a session printer shows.
  auto titled = [](std::string title, std::string cwd, std::string compute, std::string model) {
    auto s = session("ses_t", "t", AttentionState::idle);
    s.title = std::move(title);
    s.cwd = std::move(cwd);
    s.compute_account_alias = std::move(compute);
    s.model_account_alias = std::move(model);
    return s;
  };
  auto logged = [](std::string alias, std::string login) {
    auto a = account(AccountProvider::codex, std::move(alias));
    a.login_cmd = std::move(login);
    return a;
  };
  // tree defaults to false; only the session ls title case sets it, so the indented tree line is
  // checked too.
  struct Case {
    const char* printer;
    Build build;
    bool tree = false;
  } cases[] = {
      {"host ls: display name",
       [&](auto& x) { return response_data::Targets{{ssh_target("b", "h", x, "/w", "c")}}; }},
      {"host show: ssh alias",
       [&](auto& x) { return response_data::Target{ssh_target(x, "h", "n", "/w", "c")}; }},
      {"host show: hostname",
       [&](auto& x) { return response_data::Target{ssh_target("b", x, "n", "/w", "c")}; }},
      {"host show: cwd",
       [&](auto& x) { return response_data::Target{ssh_target("b", "h", "n", x, "c")}; }},
      {"host show: compute",
       [&](auto& x) { return response_data::Target{ssh_target("b", "h", "n", "/w", x)}; }},
      {"host show: connector attach",
       [&](auto& x) {
         // The connector's third field and the unreachable reason both take x, so one case covers
         // both texts.
         return response_data::Target{target(target_kind::Command{"al", "ex", x, {}, {}}, {}, {},
                                             host_availability::Unreachable{x})};
       }},
      {"fs ls: path",
       [&](auto& x) {
         return response_data::DirEntries{local_host_id(), x, {}};
       }},
      {"fs ls: entry",
       [&](auto& x) {
         // The entry name and its path both carry x.
         return response_data::DirEntries{local_host_id(), "/p", {{x, "/p/" + x, true, false}}};
       }},
      {"account ls: alias", [&](auto& x) { return response_data::Accounts{{logged(x, "l")}}; }},
      {"account ls: login", [&](auto& x) { return response_data::Accounts{{logged("a", x)}}; }},
      {"account show", [&](auto& x) { return response_data::Account{logged(x, x)}; }},
      {"env ls",
       [&](auto& x) {
         return response_data::EnvVars{
             {{x, EnvSource::host_env, EnvScope::all_sessions, true, true}}};
       }},
      {"env show",
       [&](auto& x) {
         return response_data::EnvVar{
             {x, EnvSource::keyring_file, EnvScope::agents_only, true, false}};
       }},
      {"folder ls: name",
       [&](auto& x) {
         // Folder cases cover the name in the list, and the cwd in show both with a host, printed
         // as host:cwd, and without one, printed bare.
         return response_data::Folders{{{*FolderId::parse("fld_a"), x, local_host_id(), "/p", 1}}};
       }},
      {"folder show: cwd",
       [&](auto& x) {
         return response_data::Folder{{*FolderId::parse("fld_a"), "n", local_host_id(), x, 1}};
       }},
      {"folder show: bare cwd",
       [&](auto& x) {
         return response_data::Folder{{*FolderId::parse("fld_a"), "n", std::nullopt, x, 1}};
       }},
      {"session ls: title",
       [&](auto& x) { return response_data::Sessions{{titled(x, "/w", "c", "m")}}; }, true},
      {"session ls: cwd",
       [&](auto& x) { return response_data::Sessions{{titled("t", x, "c", "m")}}; }},
      {"session show: title",
       [&](auto& x) { return response_data::Session{titled(x, "/w", "c", "m")}; }},
      {"session show: cwd and accounts",
       [&](auto& x) { return response_data::Session{titled("t", x, x, x)}; }},
      {"mail ls: body",
       [&](auto& x) {
         // Only the body varies; the absent sender prints as user.
         return response_data::Messages{
             {{*MessageId::parse("msg_a"), std::nullopt, sid("ses_b"), x, 1, std::nullopt}}};
       }},
      {"ack", [&](auto& x) { return response_data::Ack{x}; }},
      {"deleted", [&](auto& x) { return response_data::Deleted{x}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    // Built from mark, which needs no escaping, this is the line the hostile one must match once
    // mark is replaced.
    std::string benign = human_text(c.build(mark), c.tree);
    // If a printer dropped the field, mark would be missing and the comparison below would prove
    // nothing.
    ASSERT_NE(benign.find(mark), std::string::npos);
    // Rebuilds benign with every occurrence of mark replaced by escaped, so texts printed more
    // than once, as in account show, are all checked.
    std::string expected;
    for (size_t at = 0;;) {
      size_t found = benign.find(mark, at);
      // When found is npos, found - at wraps to a huge count and substr takes the rest of the
      // line, which is why the break comes after this append.
      expected += benign.substr(at, found - at);
      if (found == std::string::npos) break;
      expected += escaped;
      at = found + mark.size();
    }
    // Any raw control byte or shifted tab column makes the hostile line differ from the expected
    // one.
    EXPECT_EQ(human_text(c.build(hostile), c.tree), expected);
  }
}

}  // namespace
}  // namespace wexl::cli
