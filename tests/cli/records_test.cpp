// Accepted command lines and the records they become, one table per command family.
#include <gtest/gtest.h>

#include "cli/command_tree.h"
#include "cli_test_util.h"

namespace wexl::cli {
namespace {

using testing::key;
using testing::mid;
using testing::sid;
using testing::words;

// One accepted command line and the record it must parse to. Arguments that hold a space are
// written as explicit lists, while the others go through `words`.
struct Case {
  std::vector<std::string> args;
  Cli expected;
};

// Wraps a command in the top-level record, with `--json` off unless asked. For example,
// `run(AppCommand{}, true)` gives `Cli{.json = true, .command = AppCommand{}}`. The command is
// moved in, so callers that reuse a command pass a copy, as `ls` is passed by value below.
Cli run(Commands c, bool json = false) { return Cli{.json = json, .command = std::move(c)}; }

// Parses each case and compares it field by field with the expected record. The assertions here
// end `check` itself, not the calling test, so a case that fails to parse or has the wrong command
// presence skips every case after it in the same table.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // Labels any failure with the case's arguments, since a table has many cases and the failing
    // line alone would not say which one broke.
    SCOPED_TRACE(testing::joined(c.args));
    auto parsed = parse_command_line(c.args);
    // On a refusal, the parser's own error text is printed, which usually names the word it
    // rejected.
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    EXPECT_EQ(parsed->json, c.expected.json);
    // Presence of a command is compared before anything is dereferenced. The asserts stop here
    // when exactly one side has a command, so the lines below only run when both have one or
    // neither does.
    ASSERT_TRUE(parsed->command.has_value() == c.expected.command.has_value());
    if (c.expected.command) {
      // Comparing the variant index first gives a readable report when the parse lands on the
      // wrong command alternative. The equality check below can only say true or false.
      EXPECT_EQ(parsed->command->index(), c.expected.command->index());
      // Full equality relies on the command records' `operator==`, so every field counts,
      // including defaults the test never typed.
      EXPECT_TRUE(*parsed->command == *c.expected.command);
    }
  }
}

// An empty command line, and `--json` alone, are accepted and give a record with no command. Leaf
// commands such as `app` and `daemon` take no arguments.
TEST(Records, RootAndLeavesWithoutArguments) {
  check({
      {{}, Cli{}},
      {{"--json"}, Cli{.json = true}},
      {{"app"}, run(AppCommand{})},
      {{"app", "--json"}, run(AppCommand{}, true)},
      {{"daemon"}, run(DaemonCommand{})},
  });
}

// `--json` is a global flag: placed before, between or after the subcommand words it yields the
// same record. The `read` cases also pin its defaults, a tail of 4096 and no acknowledgement.
TEST(Records, JsonIsAcceptedAtEveryDepth) {
  // The same `ls` command is used for every case; `run` takes it by value, so each case gets its
  // own copy.
  Commands ls = SessionCommand{SessionLs{}};
  check({
      {words("--json session ls"), run(ls, true)},
      {words("session --json ls"), run(ls, true)},
      {words("session ls --json"), run(ls, true)},
      {words("--json read ses_X"), run(ReadCommand{sid("ses_X"), 4096, false}, true)},
      {words("read ses_X --json"), run(ReadCommand{sid("ses_X"), 4096, false}, true)},
  });
}

// Covers every host subcommand, along with options given in either the spaced or the `=` form.
TEST(Records, Host) {
  // A 96-character idempotency key with a `-` at index 10 and a `_` at index 20, passed to `host
  // up`, must come back whole and unchanged in the record.
  std::string key96(96, 'k');
  key96[10] = '-';
  key96[20] = '_';
  // In this table, `--name=` yields an empty name rather than no name, and `--attach-cmd=x y`
  // keeps its blank because it is one list argument. The `clear` flags and the matching set
  // options appear together in one command line.
  check({
      {words("host ls"), run(HostCommand{HostLs{}})},
      {words("host add myhost"), run(HostCommand{HostAdd{.alias = "myhost"}})},
      {words("host add box --preset plim --target-arg sb-1"),
       run(HostCommand{
           HostAdd{.alias = "box", .preset = HostPresetArg::plim, .target_arg = "sb-1"}})},
      {words("host add ctr --preset custom"),
       run(HostCommand{HostAdd{.alias = "ctr", .preset = HostPresetArg::custom}})},
      {words("host add k --preset k8s"),
       run(HostCommand{HostAdd{.alias = "k", .preset = HostPresetArg::k8s}})},
      {{"host", "add", "a", "--name=", "--exec-cmd", "docker exec -i c /bin/sh -s",
        "--attach-cmd=x y", "--provision-cmd", "p", "--teardown-cmd", "t", "--compute-account",
        "aws:prod", "--default-cwd", "/w", "--idempotency-key", "k1"},
       run(HostCommand{HostAdd{.alias = "a",
                               .name = "",
                               .exec_cmd = "docker exec -i c /bin/sh -s",
                               .attach_cmd = "x y",
                               .provision_cmd = "p",
                               .teardown_cmd = "t",
                               .compute_account = "aws:prod",
                               .default_cwd = "/w",
                               .idempotency_key = key("k1")}})},
      {words("host config box1"), run(HostCommand{HostConfig{.selector = "box1"}})},
      {words("host config box1 --clear-teardown-cmd --provision-cmd x"),
       run(HostCommand{
           HostConfig{.selector = "box1", .provision_cmd = "x", .clear_teardown_cmd = true}})},
      {words("host config b --name n --exec-cmd e --attach-cmd a --clear-provision-cmd "
             "--teardown-cmd t "
             "--clear-compute-account --default-cwd d --idempotency-key k"),
       run(HostCommand{HostConfig{.selector = "b",
                                  .name = "n",
                                  .exec_cmd = "e",
                                  .attach_cmd = "a",
                                  .clear_provision_cmd = true,
                                  .teardown_cmd = "t",
                                  .clear_compute_account = true,
                                  .default_cwd = "d",
                                  .idempotency_key = key("k")}})},
      {words("host config b --compute-account c --clear-default-cwd"),
       run(HostCommand{
           HostConfig{.selector = "b", .compute_account = "c", .clear_default_cwd = true}})},
      {words("host probe b"), run(HostCommand{HostProbe{"b"}})},
      {words("host up b --idempotency-key " + key96), run(HostCommand{HostUp{"b", key(key96)}})},
      {words("host down b"), run(HostCommand{HostDown{"b", std::nullopt}})},
      {words("host rm b --idempotency-key=k2"), run(HostCommand{HostRm{"b", key("k2")}})},
      {words("host show hst_local"), run(HostCommand{HostShow{"hst_local"}})},
  });
}

// `fs ls` keeps both a host-prefixed path and a plain path exactly as typed. `agent new` and `term
// new` fill in `hst_local` as the target when `--target` is absent.
TEST(Records, FsFolderAgentTerm) {
  // The `=` form lets `--prompt` take a value that starts with a dash. Options may come in any
  // order; the long `agent new` case types `--model-account` first and still fills the record in
  // its declared field order.
  check({
      {words("fs ls host1:/srv"), run(FsCommand{FsLs{"host1:/srv"}})},
      {words("fs ls /tmp"), run(FsCommand{FsLs{"/tmp"}})},
      {words("folder ls"), run(FolderCommand{FolderLs{}})},
      {words("folder new"), run(FolderCommand{FolderNew{}})},
      {words("folder new --name n --target t --cwd /c --idempotency-key k"),
       run(FolderCommand{FolderNew{"n", "t", "/c", key("k")}})},
      {words("folder rm f"), run(FolderCommand{FolderRm{"f", std::nullopt}})},
      {words("agent new --cwd /tmp --model-account claude:work"),
       run(AgentCommand{
           AgentNew{.target = "hst_local", .cwd = "/tmp", .model_account = "claude:work"}})},
      {{"agent", "new", "--model-account=m", "--cwd", "/w", "--target", "devbox",
        "--compute-account", "aws:x", "--folder", "f", "--parent", "ses_01ABC", "--title", "T",
        "--prompt=-starts with dash", "--idempotency-key", "k"},
       run(AgentCommand{AgentNew{.target = "devbox",
                                 .cwd = "/w",
                                 .model_account = "m",
                                 .compute_account = "aws:x",
                                 .folder = "f",
                                 .parent = sid("ses_01ABC"),
                                 .title = "T",
                                 .prompt = "-starts with dash",
                                 .idempotency_key = key("k")}})},
      {words("term new --cwd /work"),
       run(TermCommand{TermNew{.target = "hst_local", .cwd = "/work"}})},
      {words(
           "term new --cwd /w --target t --compute-account c --folder f --parent ses_01 --title x "
           "--idempotency-key k"),
       run(TermCommand{TermNew{"t", "/w", "c", "f", sid("ses_01"), "x", key("k")}})},
  });
}

// The account tables use both designated and positional records. In the positional `AccountAdd`,
// the fields follow the record's field order (kind, provider, alias, detail, login command, auth
// env, key), not the order they were typed.
TEST(Records, Account) {
  // `account ls` without `--kind` leaves the kind unset. With `--kind`, the word maps to the enum
  // member of the same name.
  check({
      {words("account ls"), run(AccountCommand{AccountLs{}})},
      {words("account ls --kind compute"), run(AccountCommand{AccountLs{AccountKindArg::compute}})},
      {words("account ls --kind model"), run(AccountCommand{AccountLs{AccountKindArg::model}})},
      {words("account add --kind model --provider antigravity --alias g:1"),
       run(AccountCommand{AccountAdd{.kind = AccountKindArg::model,
                                     .provider = AccountProviderArg::antigravity,
                                     .alias = "g:1"}})},
      {words("account add --alias a --provider aws --kind compute --detail p --login-cmd l "
             "--auth-env E "
             "--idempotency-key k"),
       run(AccountCommand{AccountAdd{AccountKindArg::compute, AccountProviderArg::aws, "a", "p",
                                     "l", "E", key("k")}})},
      {{"account", "config", "claude:work", "--login-cmd", "codex login --device-auth",
        "--clear-auth-env"},
       run(AccountCommand{AccountConfig{.selector = "claude:work",
                                        .login_cmd = "codex login --device-auth",
                                        .clear_auth_env = true}})},
      {words("account config s --clear-login-cmd --auth-env X"),
       run(AccountCommand{
           AccountConfig{.selector = "s", .clear_login_cmd = true, .auth_env = "X"}})},
      {words("account rm a --idempotency-key k"), run(AccountCommand{AccountRm{"a", key("k")}})},
      {words("account login claude:work"),
       run(AccountCommand{AccountLogin{.alias = "claude:work"}})},
      {words("account login claude:work --session --target hst_local"),
       run(AccountCommand{
           AccountLogin{.alias = "claude:work", .target = "hst_local", .session = true}})},
      {words("account login a --cwd /c --idempotency-key k"),
       run(AccountCommand{AccountLogin{.alias = "a", .cwd = "/c", .idempotency_key = key("k")}})},
  });
}

// `share` and `set` records carry scope `all` when no `--scope` is typed. The `update` cases
// without `--scope` rely on the record's own default instead.
TEST(Records, Env) {
  // The positional `EnvShare` lists name, scope, the disable flag, then the key. So `--disable`
  // typed before `--idempotency-key` still lands in its own field.
  check({
      {words("env ls"), run(EnvCommand{EnvLs{}})},
      {words("env share GITHUB_TOKEN"),
       run(EnvCommand{EnvShare{.name = "GITHUB_TOKEN", .scope = EnvScopeArg::all}})},
      {words("env share X --scope agents --disable --idempotency-key k"),
       run(EnvCommand{EnvShare{"X", EnvScopeArg::agents, true, key("k")}})},
      {words("env share X --scope=shells"),
       run(EnvCommand{EnvShare{.name = "X", .scope = EnvScopeArg::shells}})},
      {words("env share X --scope all"),
       run(EnvCommand{EnvShare{.name = "X", .scope = EnvScopeArg::all}})},
      {words("env set API_TOKEN --from-env"),
       run(EnvCommand{EnvSet{.name = "API_TOKEN", .from_env = true, .scope = EnvScopeArg::all}})},
      {words("env set T --scope agents"),
       run(EnvCommand{EnvSet{.name = "T", .scope = EnvScopeArg::agents}})},
      {words("env update API_TOKEN"), run(EnvCommand{EnvUpdate{.name = "API_TOKEN"}})},
      {words("env update T --enable"), run(EnvCommand{EnvUpdate{.name = "T", .enable = true}})},
      {words("env update T --disable --scope shells"),
       run(EnvCommand{EnvUpdate{.name = "T", .scope = EnvScopeArg::shells, .disable = true}})},
      {words("env rm T --idempotency-key k"), run(EnvCommand{EnvRm{"T", key("k")}})},
  });
}

// Session cases pin how `write` treats its text. Absent text is `nullopt`, `--` lets `-x` be the
// text, and a lone `-` is itself text.
TEST(Records, Session) {
  // The `resize` cases accept both ends of the range, 0 and 65535. They also accept `+24` and
  // `080`, which parse to 24 and 80, with `--rows` allowed before the session id.
  check({
      {words("session ls"), run(SessionCommand{SessionLs{}})},
      {words("session ls --tree"), run(SessionCommand{SessionLs{true}})},
      {words("session show ses_01ABC"), run(SessionCommand{SessionShow{sid("ses_01ABC")}})},
      {words("session attach ses_01ABC"), run(SessionCommand{SessionAttach{sid("ses_01ABC")}})},
      {words("session detach ses_1 --idempotency-key k"),
       run(SessionCommand{SessionDetach{sid("ses_1"), key("k")}})},
      {words("session close ses_1"), run(SessionCommand{SessionClose{sid("ses_1"), std::nullopt}})},
      {{"session", "write", "ses_01ABC", "ls -la", "--enter"},
       run(SessionCommand{SessionWrite{sid("ses_01ABC"), "ls -la", true}})},
      {words("session write ses_01ABC -- -x"),
       run(SessionCommand{SessionWrite{sid("ses_01ABC"), "-x", false}})},
      {words("session write ses_01ABC"),
       run(SessionCommand{SessionWrite{sid("ses_01ABC"), std::nullopt, false}})},
      {words("session write ses_01ABC --enter"),
       run(SessionCommand{SessionWrite{sid("ses_01ABC"), std::nullopt, true}})},
      {words("session write --enter ses_01ABC hi"),
       run(SessionCommand{SessionWrite{sid("ses_01ABC"), "hi", true}})},
      {words("session write ses_1 -"), run(SessionCommand{SessionWrite{sid("ses_1"), "-", false}})},
      {words("session resize ses_01ABC --cols 0 --rows 65535"),
       run(SessionCommand{SessionResize{sid("ses_01ABC"), 0, 65535}})},
      {words("session resize --rows=+24 ses_1 --cols 080"),
       run(SessionCommand{SessionResize{sid("ses_1"), 80, 24}})},
  });
}

// `--tail` accepts the largest 64-bit unsigned value, 18446744073709551615, and also `+10`. Event
// states written with hyphens, such as `turn-done`, map to the underscored enum members.
TEST(Records, ReadEventPane) {
  // `pane split` defaults to direction `right` and no agent. An optional session id may follow it,
  // and `pane settings` without options gives the empty settings record.
  check({
      {words("read ses_01"), run(ReadCommand{sid("ses_01"), 4096, false})},
      {words("read ses_01 --tail 0 --ack"), run(ReadCommand{sid("ses_01"), 0, true})},
      {words("read ses_01 --tail +10"), run(ReadCommand{sid("ses_01"), 10, false})},
      {words("read ses_01 --tail 18446744073709551615"),
       run(ReadCommand{sid("ses_01"), 18446744073709551615ull, false})},
      {words("event ses_01 turn-done"),
       run(EventCommand{sid("ses_01"), EventStateArg::turn_done, std::nullopt})},
      {words("event ses_01 idle"),
       run(EventCommand{sid("ses_01"), EventStateArg::idle, std::nullopt})},
      {words("event --idempotency-key k ses_01 needs-input"),
       run(EventCommand{sid("ses_01"), EventStateArg::needs_input, key("k")})},
      {words("event ses_01 running"),
       run(EventCommand{sid("ses_01"), EventStateArg::running, std::nullopt})},
      {words("pane focus ses_01"), run(PaneCommand{PaneFocus{sid("ses_01")}})},
      {words("pane split"),
       run(PaneCommand{PaneSplit{std::nullopt, SplitDirectionArg::right, false}})},
      {words("pane split --direction down --agent"),
       run(PaneCommand{PaneSplit{std::nullopt, SplitDirectionArg::down, true}})},
      {words("pane split ses_01"),
       run(PaneCommand{PaneSplit{sid("ses_01"), SplitDirectionArg::right, false}})},
      {words("pane settings"), run(PaneCommand{PaneSettings{}})},
      {words("pane settings --tab targets"),
       run(PaneCommand{PaneSettings{SettingsTabArg::targets, false}})},
      {words("pane settings --tab general --close"),
       run(PaneCommand{PaneSettings{SettingsTabArg::general, true}})},
  });
}

// The message body collects every remaining free word, including ones typed between options. So
// `hi --inject --to parent there` gives the body `hi`, `there`.
TEST(Records, MailTellInbox) {
  // The same two-word body is shared by the `mail send` and `tell` cases.
  std::vector<std::string> hello_world{"hello", "world"};
  // An argument that holds spaces stays a single body item, and `--` lets a body word such as `-1`
  // start with a dash. `mail ack` is accepted with a message id, a session, both, or neither.
  check({
      {words("mail send --to all hello world"),
       run(MailCommand{MailSend{.to = "all", .body = hello_world}})},
      {words("mail send --to all hi"), run(MailCommand{MailSend{.to = "all", .body = {"hi"}}})},
      {words("mail send --to all -- -1 is the answer"),
       run(MailCommand{MailSend{.to = "all", .body = {"-1", "is", "the", "answer"}}})},
      {words("mail send hi --inject --to parent there --from ses_01 --idempotency-key k"),
       run(MailCommand{MailSend{"parent", sid("ses_01"), true, key("k"), {"hi", "there"}}})},
      {{"mail", "inbox", "--session", "build agent", "--all", "--ack"},
       run(MailCommand{MailInbox{"build agent", true, true}})},
      {words("mail inbox"), run(MailCommand{MailInbox{}})},
      {words("mail ack msg_01ABC"), run(MailCommand{MailAck{mid("msg_01ABC"), std::nullopt}})},
      {words("mail ack --session ses_01ABC"), run(MailCommand{MailAck{std::nullopt, "ses_01ABC"}})},
      {words("mail ack"), run(MailCommand{MailAck{}})},
      {words("mail ack msg_1 --session s"), run(MailCommand{MailAck{mid("msg_1"), "s"}})},
      {words("tell all hello world"), run(TellCommand{.to = "all", .body = hello_world})},
      {words("tell all hello"), run(TellCommand{.to = "all", .body = {"hello"}})},
      {{"tell", "parent", "Finished schema; ready for UI"},
       run(TellCommand{.to = "parent", .body = {"Finished schema; ready for UI"}})},
      {words("tell parent Finished schema"),
       run(TellCommand{.to = "parent", .body = {"Finished", "schema"}})},
      {words("tell ses_01 -- -x"), run(TellCommand{.to = "ses_01", .body = {"-x"}})},
      {words("tell peer --inject hello world"),
       run(TellCommand{.to = "peer", .body = hello_world, .inject = true})},
      {words("tell peer hi --from ses_01 --idempotency-key k"),
       run(TellCommand{"peer", {"hi"}, false, sid("ses_01"), key("k")})},
      {words("inbox"), run(InboxCommand{})},
      {{"inbox", "--session", "build bot", "--all", "--keep-unread"},
       run(InboxCommand{"build bot", true, true})},
  });
}

// `skill` has two argument-free subcommands. `bench` without `--samples` uses 60 samples and no
// SSH host, and an explicit 0 samples is accepted.
TEST(Records, SkillBench) {
  // In the positional `BenchCommand`, the SSH host comes first and the sample count second,
  // whatever order the options were typed in.
  check({
      {words("skill show"), run(SkillCommand{SkillShow{}})},
      {words("skill install"), run(SkillCommand{SkillInstall{}})},
      {words("bench"), run(BenchCommand{std::nullopt, 60})},
      {words("bench --samples 5 --ssh-host devbox"), run(BenchCommand{"devbox", 5})},
      {words("bench --samples 0"), run(BenchCommand{std::nullopt, 0})},
  });
}

}  // namespace
}  // namespace wexl::cli
