// Accounts and folders through the real binary and daemon: the checks with their exact texts,
// built-in accounts kept, folders found again by place or name, replay under one key.

#include <gtest/gtest.h>

#include "cli/daemon_cli_fixture.h"

namespace wexl::testing {
namespace {

using AccountOps = DaemonCli;
using FolderOps = DaemonCli;

TEST_F(AccountOps, AddChecksAndReAdd) {
  // Shared by the three alias-shape cases: a leading '-', a space, and 97 characters, one past the
  // 96 limit.
  const std::string alias_error =
      "account alias must be 1..=96 chars of [A-Za-z0-9:._-] and not start with '-'";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--alias=-x"}, alias_error},
      {{"--alias", "a b"}, alias_error},
      {{"--alias", std::string(97, 'a')}, alias_error},
      {{"--provider", "aws", "--kind", "compute", "--alias", "aws:"},
       "AWS account alias 'aws:' must use format 'aws:<profile>' with [A-Za-z0-9._-]"},
      {{"--provider", "aws", "--kind", "compute", "--alias", "aws:a:b"},
       "AWS account alias 'aws:a:b' must use format 'aws:<profile>' with [A-Za-z0-9._-]"},
      {{"--alias", "claude:x", "--auth-env", "PATH"},
       "environment variable 'PATH' is reserved and cannot be shared"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"account", "add"};
    // Cases without their own --provider get model and claude, so each refusal comes from the one
    // bad argument; the AWS cases bring their own provider and kind.
    bool has_provider = std::find(c.args.begin(), c.args.end(), "--provider") != c.args.end();
    if (!has_provider) args.insert(args.end(), {"--kind", "model", "--provider", "claude"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The last argument names the case when a check fails.
    EXPECT_EQ(refusal(args).message, c.message) << args.back();
  }

  // The alias is sent with surrounding spaces and comes back trimmed.
  auto added = answer<response_data::Account>(
      {"account", "add", "--kind", "model", "--provider", "claude", "--alias", " claude:work ",
       "--detail", "d", "--auth-env", "WORK_KEY", "--idempotency-key", "a1"});
  EXPECT_EQ(added.value.alias, "claude:work");
  EXPECT_EQ(added.value.auth_env, "WORK_KEY");
  // Taken before the replay, so an unchanged seq shows that the replay logged nothing.
  int64_t seq = last_seq();
  auto replay = answer<response_data::Account>(
      {"account", "add", "--kind", "model", "--provider", "claude", "--alias", "claude:work",
       "--detail", "d", "--auth-env", "WORK_KEY", "--idempotency-key", "a1"});
  EXPECT_EQ(replay.value, added.value);
  EXPECT_EQ(last_seq(), seq);
  EXPECT_EQ(idempotency_rows("account_add", "a1"), 1);
  // The same key with a different detail is refused as a conflict, not replayed.
  EXPECT_EQ(refusal({"account", "add", "--kind", "model", "--provider", "claude", "--alias",
                     "claude:work", "--detail", "other", "--idempotency-key", "a1"})
                .code,
            ErrorCode::idempotency_conflict);

  // Re-adding the alias keeps id, kind and provider and what the request leaves out.
  auto readded = answer<response_data::Account>(
      {"account", "add", "--kind", "compute", "--provider", "plim", "--alias", "claude:work"});
  // The request asked for compute, yet kind stays model; detail and auth_env, left out of the
  // request, keep their earlier values.
  EXPECT_EQ(readded.value.id, added.value.id);
  EXPECT_EQ(readded.value.kind, AccountKind::model);
  EXPECT_EQ(readded.value.detail, "d");
  EXPECT_EQ(readded.value.auth_env, "WORK_KEY");
}

TEST_F(AccountOps, ConfigureAndRemove) {
  answer<response_data::Account>({"account", "add", "--kind", "model", "--provider", "codex",
                                  "--alias", "codex:work", "--auth-env", "K"});
  // A blank --auth-env clears the variable rather than being refused.
  auto cleared = answer<response_data::Account>(
      {"account", "config", "codex:work", "--login-cmd", "codex login --x", "--auth-env", "  "});
  EXPECT_EQ(cleared.value.auth_env, std::nullopt);
  EXPECT_EQ(cleared.value.login_cmd, "codex login --x");
  EXPECT_EQ(refusal({"account", "config", "codex:work", "--auth-env", "HOME"}).message,
            "environment variable 'HOME' is reserved and cannot be shared");
  // The name is trimmed both for the lookup and in the message, and the refusal carries a hint.
  auto missing = refusal({"account", "config", " nobody ", "--login-cmd", "x"});
  EXPECT_EQ(missing.message, "account 'nobody' not found");
  EXPECT_EQ(missing.hint, "Run `wexl account ls --json` to list available accounts.");

  for (const char* builtin : {"local:this-mac"}) {
    EXPECT_EQ(refusal({"account", "rm", builtin}).message,
              std::string("built-in account '") + builtin + "' cannot be removed");
  }
  answer<response_data::Account>(
      {"account", "add", "--kind", "model", "--provider", "claude", "--alias", "mine:default"});
  // An account made through account add under this alias is still refused as built-in.
  EXPECT_EQ(refusal({"account", "rm", "mine:default"}).message,
            "built-in account 'mine:default' cannot be removed");

  auto removed = answer<response_data::Deleted>({"account", "rm", "codex:work"});
  EXPECT_EQ(removed.id, cleared.value.id.str());
  // The row itself is gone from the database.
  EXPECT_EQ(count("SELECT count(*) FROM accounts WHERE alias = 'codex:work'"), 0);
}

TEST_F(FolderOps, CreateFindsAgainAndRemoveKeepsSessions) {
  // The target is trimmed before the lookup, as the quoted name shows.
  EXPECT_EQ(refusal({"folder", "new", "--name", "x", "--target", " ghost"}).message,
            "target 'ghost' not found");
  // Sent as a raw request with only a blank cwd: blank counts as absent, so nothing names the
  // folder.
  auto blank = raw(request::FolderCreate{std::nullopt, std::nullopt, std::string("  ")});
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().message, "folder creation requires --name or --cwd");

  // With only --cwd, the name is the last path component with the trailing slash ignored, and the
  // target defaults to the local host.
  auto app = answer<response_data::Folder>(
      {"folder", "new", "--cwd", "/home/me/src/app/", "--idempotency-key", "f1"});
  EXPECT_EQ(app.value.name, "app");
  EXPECT_EQ(app.value.target_id, local_host_id());
  int64_t seq = last_seq();
  EXPECT_EQ(answer<response_data::Folder>(
                {"folder", "new", "--cwd", "/home/me/src/app/", "--idempotency-key", "f1"})
                .value,
            app.value);
  EXPECT_EQ(last_seq(), seq) << "a replay logs nothing";
  // Without a key, the same cwd finds the existing folder but, unlike the replay, logs one event.
  auto again = answer<response_data::Folder>({"folder", "new", "--cwd", "/home/me/src/app/"});
  EXPECT_EQ(again.value.id, app.value.id);
  EXPECT_EQ(last_seq(), seq + 1) << "finding the folder again still logs folder_updated";

  // For the root, the name is "/" itself.
  EXPECT_EQ(answer<response_data::Folder>({"folder", "new", "--cwd", "/"}).value.name, "/");
  auto named = answer<response_data::Folder>({"folder", "new", "--name", "Notes"});
  // Names are trimmed before matching, so " Notes " finds Notes.
  EXPECT_EQ(answer<response_data::Folder>({"folder", "new", "--name", " Notes "}).value.id,
            named.value.id);

  // A session filed in the folder stays, without it.
  auto db = DaemonDb::open_writer(db_path()).value();
  SessionSummary session{.id = SessionId::generate(),
                         .title = "t",
                         .folder_id = app.value.id,
                         .target_id = local_host_id(),
                         .cwd = "/home/me/src/app",
                         .compute_account_alias = "local:this-mac",
                         .kind = session_kind::Shell{},
                         .lifecycle = session_lifecycle::Exited{0},
                         .created_at_ms = 1};
  ASSERT_TRUE(db.commit_session_with_event(session, std::nullopt).has_value());
  EXPECT_EQ(refusal({"folder", "rm", "nothing"}).message, "folder 'nothing' not found");
  auto removed = answer<response_data::Deleted>({"folder", "rm", "app"});
  EXPECT_EQ(removed.id, app.value.id.str());
  auto after = snapshot();
  ASSERT_EQ(after.sessions.size(), 1u);
  // Only folder_id changes; the snapshot still holds exactly one session.
  EXPECT_EQ(after.sessions[0].folder_id, std::nullopt);
}

// A stored name that would drive the terminal reaches human output escaped, its error lines
// included, while --json keeps it exactly.
TEST_F(FolderOps, ControlCharactersInNamesAreEscapedForPeopleOnly) {
  const std::string hostile = "x\x1b]0;pwn\x07\x1b[2J\xc2\x9b";
  // The store starts without folders, so the hostile one is the only row listed.
  EXPECT_TRUE(answer<response_data::Folders>({"folder", "ls"}).value.empty());
  // A raw request stores the name exactly as given, which the next line confirms.
  auto made = raw(request::FolderCreate{hostile, std::nullopt, std::string("/w")});
  ASSERT_TRUE(made.has_value());
  ASSERT_EQ(std::get<response_data::Folder>(*made).value.name, hostile);

  auto human = wexl({"folder", "ls"});
  EXPECT_EQ(human.exit_code, 0) << human.err;
  // Human ls prints tab-separated columns, with the name escaped and the target and cwd as
  // hst_local:/w.
  EXPECT_NE(human.out.find("\tx\\u{1b}]0;pwn\\u{7}\\u{1b}[2J\\u{9b}\thst_local:/w\n"),
            std::string::npos)
      << human.out;
  auto listed = answer<response_data::Folders>({"folder", "ls"});
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0].name, hostile);

  // A name that exists only in the argument, never stored, is escaped the same way in the error on
  // stderr.
  auto refused = wexl({"folder", "rm", "y\x1b[2J"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("folder 'y\\u{1b}[2J' not found"), std::string::npos) << refused.err;
  for (const auto* run : {&human, &refused}) {
    for (char c : run->out + run->err) {
      // This catches C0 controls only: bytes 0x80 and above pass, so the escape of \xc2\x9b rests
      // on the find above.
      EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    }
  }
}

}  // namespace
}  // namespace wexl::testing
