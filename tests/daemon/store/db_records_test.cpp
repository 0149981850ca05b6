/*
 * Exercises the record-level writes of DaemonDb: targets, accounts, shared environment variables,
 * folders, sessions committed with an event, and mail messages. Each test calls the writer
 * returned by db() and then checks both the returned values and the raw rows, read back through
 * query_text on the same file path. Many calls return a result wrapping an optional: the outer
 * value says the query ran, the inner one says a matching row existed. So a missing id shows up as
 * a success holding an empty optional, not as an error.
 */
#include <gtest/gtest.h>

#include "daemon/db_test_fixture.h"
#include "daemon/store/db.h"
#include "daemon/store_test_util.h"

namespace wexl {
namespace {

using testing::query_text;
using testing::sample_account;
using testing::sample_session;
using testing::sample_ssh_target;
using testing::ScopedEnv;

// Fixture over WriterDbTest, which supplies db() and path_; it adds two helpers for reading stored
// state back.
class Records : public testing::WriterDbTest {
 protected:
  // Reads through query_text on path_ rather than through db(), so it sees only what the writer
  // has stored in the file.
  std::optional<std::string> q(const std::string& sql) { return query_text(path_, sql); }
  // Loads a full snapshot and scans its targets linearly. On a miss it records a non-fatal failure
  // and returns a default TargetSummary, so the calling test keeps running and fails on its field
  // checks instead.
  TargetSummary target(const std::string& id) {
    auto snapshot = db().load_snapshot();
    for (auto& t : snapshot->targets) {
      if (t.id.str() == id) return t;
    }
    ADD_FAILURE() << "no target " << id;
    return {};
  }
};

TEST_F(Records, SeedingKeepsWhatTheUserMade) {
  auto seeded = sample_ssh_target("hst_ssh_devbox", "devbox");
  seeded.compute_account_alias = "aws:dev";
  seeded.default_cwd = "/srv";
  ASSERT_TRUE(db().seed_target(seeded));
  // A seeded target starts with is_manual at 0.
  EXPECT_EQ(q("SELECT is_manual FROM targets"), "0");

  // The user renames it and marks it unreachable; the next seed keeps name and availability,
  // replaces the kind, and keeps alias and directory when discovery has none.
  auto configured = seeded;
  configured.display_name = "My box";
  configured.availability = host_availability::Unreachable{"timeout"};
  // update_target_config is what sets is_manual to 1, as the check further down shows; the later
  // seed does not reset it.
  ASSERT_TRUE(db().update_target_config(configured));
  auto reseed = sample_ssh_target("hst_ssh_devbox", "devbox");
  // This kind carries an address, so the check below proves the seed replaces the stored kind even
  // on a manual target.
  reseed.target = target_kind::Ssh{"devbox", std::string("10.0.0.9")};
  ASSERT_TRUE(db().seed_target(reseed));
  auto stored = target("hst_ssh_devbox");
  EXPECT_EQ(stored.display_name, "My box");
  EXPECT_EQ(stored.target, TargetKind(target_kind::Ssh{"devbox", std::string("10.0.0.9")}));
  EXPECT_EQ(stored.availability, HostAvailability(host_availability::Unreachable{"timeout"}));
  EXPECT_EQ(stored.compute_account_alias, "aws:dev");
  EXPECT_EQ(stored.default_cwd, "/srv");
  EXPECT_EQ(q("SELECT is_manual FROM targets"), "1");

  // A target not made manual takes the discovered name.
  ASSERT_TRUE(db().seed_target(sample_ssh_target("hst_ssh_other", "old")));
  // With is_manual still 0, the second seed overwrites the display name.
  ASSERT_TRUE(db().seed_target(sample_ssh_target("hst_ssh_other", "new")));
  EXPECT_EQ(target("hst_ssh_other").display_name, "new");
}

TEST_F(Records, ManualMarkOnlyGrowsAndConfigClearsAbsentValues) {
  auto t = sample_ssh_target("hst_ssh_devbox", "devbox");
  t.default_cwd = "/srv";
  // The true flag marks the target manual on insert.
  ASSERT_TRUE(db().upsert_target(t, true));
  t.default_cwd.reset();
  t.display_name = "renamed";
  // Passing false does not lower is_manual, and the absent default_cwd leaves the stored /srv in
  // place while the new display name is written.
  ASSERT_TRUE(db().upsert_target(t, false));
  // In SQLite, || yields NULL if any operand is NULL, so getting this full string also proves
  // default_cwd was not cleared.
  EXPECT_EQ(q("SELECT is_manual || '|' || display_name || '|' || default_cwd FROM targets"),
            "1|renamed|/srv");
  ASSERT_TRUE(db().update_target_config(t));
  // quote() renders a NULL column as the text NULL, which tells a cleared value apart from an
  // empty string. Unlike the upsert, update_target_config writes an absent value as NULL.
  EXPECT_EQ(q("SELECT quote(default_cwd) FROM targets"), "NULL");
  // An unknown id changes nothing and is no error.
  EXPECT_TRUE(db().update_target_config(sample_ssh_target("hst_ssh_ghost", "ghost")));
  EXPECT_EQ(q("SELECT count(*) FROM targets"), "1");
}

TEST_F(Records, AvailabilityUpdateReturnsTheStoredTarget) {
  // For an unknown id the outer result is a success and the inner optional is empty.
  auto missing = db().update_target_availability(*HostId::parse("hst_nothing"),
                                                 host_availability::Available{});
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  ASSERT_TRUE(db().seed_target(sample_ssh_target("hst_ssh_devbox", "devbox")));
  auto updated = db().update_target_availability(*HostId::parse("hst_ssh_devbox"),
                                                 host_availability::SsoExpired{"dev"});
  ASSERT_TRUE(updated && *updated);
  EXPECT_EQ((*updated)->availability, HostAvailability(host_availability::SsoExpired{"dev"}));
  // Availability is stored as JSON, with the variant under a state tag and its field beside it.
  EXPECT_EQ(q("SELECT availability_json FROM targets"),
            R"({"state":"sso_expired","profile":"dev"})");
}

TEST_F(Records, AccountSeedingAndUpserts) {
  auto account = sample_account("acc_claude_default", "claude:default");
  account.login_state = LoginState::logged_in;
  account.detail = "/bin/claude";
  ASSERT_TRUE(db().seed_account(account));
  // The enum-like columns are stored as JSON strings, so each value keeps its double quotes in the
  // concatenation.
  EXPECT_EQ(q("SELECT kind || provider || auth_mode || login_state FROM accounts"),
            R"("model""claude""byok""logged_in")");
  account.login_state = LoginState::unknown;
  account.detail.reset();
  // Reseeding with login state unknown and no detail keeps the stored logged_in and /bin/claude
  // rather than erasing them.
  ASSERT_TRUE(db().seed_account(account));
  EXPECT_EQ(q("SELECT login_state || detail FROM accounts"), R"("logged_in"/bin/claude)");
  account.login_state = LoginState::logged_out;
  // A known login state does replace the stored one.
  ASSERT_TRUE(db().seed_account(account));
  EXPECT_EQ(q("SELECT login_state FROM accounts"), R"("logged_out")");

  // An upsert with a new id but the same alias answers with the stored id.
  auto again = sample_account("acc_other", "claude:default");
  again.login_cmd = "claude auth login";
  // The existing row is found by alias, so the stored id wins over acc_other. The new login_cmd is
  // written, and the stored detail is still returned.
  auto stored = db().upsert_account(again);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->id.str(), "acc_claude_default");
  EXPECT_EQ(stored->login_cmd, "claude auth login");
  EXPECT_EQ(stored->detail, "/bin/claude");
}

TEST_F(Records, ConfigureAccountTrimsAndClears) {
  auto account = sample_account("acc_a", "claude:work");
  account.login_cmd = "old";
  account.auth_env = "KEY";
  ASSERT_TRUE(db().upsert_account(account));
  // The parameters are login command, auth env and login state; a missing account id gives a
  // success holding an empty optional.
  auto none =
      db().configure_account(*AccountId::parse("acc_missing"), "x", std::nullopt, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // The login command is trimmed of surrounding spaces and tabs. The absent auth_env leaves KEY
  // alone, and the given state is stored as a JSON string.
  auto padded = db().configure_account(account.id, std::string("  claude login \t"), std::nullopt,
                                       LoginState::expired);
  ASSERT_TRUE(padded && *padded);
  EXPECT_EQ((*padded)->login_cmd, "claude login");
  EXPECT_EQ((*padded)->auth_env, "KEY");
  EXPECT_EQ(q("SELECT login_cmd || '|' || auth_env || '|' || login_state FROM accounts"),
            R"(claude login|KEY|"expired")");
  auto cleared =
      db().configure_account(account.id, std::string("  "), std::string(""), std::nullopt);
  ASSERT_TRUE(cleared && *cleared);
  EXPECT_FALSE((*cleared)->login_cmd);
  EXPECT_EQ(q("SELECT quote(login_cmd) || quote(auth_env) FROM accounts"), "NULLNULL");
  // With every argument absent nothing changes, so the returned account equals the one from the
  // previous call.
  auto unchanged = db().configure_account(account.id, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(**unchanged, **cleared);
}

TEST_F(Records, SharedVariables) {
  // The variable exists in the environment but holds the empty text.
  ScopedEnv empty("WEXL_TEST_SHARED", "");
  // Updating an unknown name reports false and does not create a row.
  EXPECT_FALSE(*db().update_shared_env_var("NOPE", EnvScope::agents_only, true));
  EXPECT_EQ(q("SELECT count(*) FROM shared_env_vars"), "0");
  ASSERT_TRUE(db().upsert_shared_env_var("WEXL_TEST_SHARED", EnvSource::host_env,
                                         EnvScope::all_sessions, true));
  auto var = db().get_shared_env_var("WEXL_TEST_SHARED", true);
  ASSERT_TRUE(var && *var);
  EXPECT_FALSE((*var)->value_present);  // set, but to the empty text
  // An absent scope keeps all_sessions while enabled is written as 0.
  ASSERT_TRUE(*db().update_shared_env_var("WEXL_TEST_SHARED", std::nullopt, false));
  EXPECT_EQ(q("SELECT scope || enabled FROM shared_env_vars"), R"("all_sessions"0)");
  ASSERT_TRUE(
      db().upsert_shared_env_var("K", EnvSource::keyring_file, EnvScope::shells_only, true));
  // For a keyring_file variable the second argument decides the answer here: true reports a
  // present value, false does not.
  EXPECT_TRUE((*db().get_shared_env_var("K", true))->value_present);
  EXPECT_FALSE((*db().get_shared_env_var("K", false))->value_present);
  // A missing name is a success holding an empty optional.
  EXPECT_FALSE(*db().get_shared_env_var("missing", true));
}

TEST_F(Records, FoldersAreFoundByPlaceOrByName) {
  FolderSummary first{*FolderId::parse("fld_1"), "one", local_host_id(), "/src/x", 1};
  FolderSummary second{*FolderId::parse("fld_2"), "two", local_host_id(), "/src/x", 2};
  // Each upsert returns the row now stored, which is not always the argument passed in.
  EXPECT_EQ(*db().upsert_folder(first), first);
  // second has the same target and directory as first, so it is matched by that place and the call
  // returns first unchanged: same id, name and sort order.
  EXPECT_EQ(*db().upsert_folder(second), first);
  FolderSummary placeless{*FolderId::parse("fld_3"), "notes", std::nullopt, std::nullopt, 0};
  FolderSummary placeless_again{*FolderId::parse("fld_4"), "notes", std::nullopt, std::nullopt, 5};
  EXPECT_EQ(*db().upsert_folder(placeless), placeless);
  // Folders with no place are matched by name, so the second "notes" returns fld_3.
  EXPECT_EQ(*db().upsert_folder(placeless_again), placeless);
  // Only a directory: looked up among placeless folders by name, then inserted.
  FolderSummary half{*FolderId::parse("fld_5"), "one", std::nullopt, "/src/x", 0};
  // No placeless folder is named "one", since fld_1 has a place, so fld_5 is inserted. That leaves
  // fld_1, fld_3 and fld_5, which is the count of 3 below.
  EXPECT_EQ(*db().upsert_folder(half), half);
  EXPECT_EQ(q("SELECT count(*) FROM folders"), "3");
}

TEST_F(Records, SessionUpdatesAndTheLaunchCommit) {
  auto s = sample_session("ses_a", 10);
  // The result is the sequence number of the event written alongside the session; the first commit
  // gets 1.
  auto seq = db().commit_session_with_event(s, std::nullopt);
  ASSERT_TRUE(seq);
  EXPECT_EQ(*seq, 1);
  EXPECT_EQ(*db().get_session(s.id), s);
  // The attention update reports whether the stored value changed: false here and for the unknown
  // id below, true for needs_input.
  EXPECT_FALSE(*db().update_session_attention(s.id, AttentionState::idle));
  EXPECT_TRUE(*db().update_session_attention(s.id, AttentionState::needs_input));
  EXPECT_FALSE(
      *db().update_session_attention(*SessionId::parse("ses_gone"), AttentionState::running));
  EXPECT_TRUE(
      db().update_session_lifecycle(*SessionId::parse("ses_gone"), session_lifecycle::Running{}));

  // A second commit of the same id changes only title, folder, lifecycle, attention and tmux.
  auto changed = s;
  changed.title = "renamed";
  changed.cwd = "/elsewhere";
  changed.tmux_session = "wexl-a";
  changed.created_at_ms = 99;
  // An idempotency commit without a row still commits the session and the event.
  IdempotencyCommit commit{"term_new", *IdempotencyKey::parse("k1"), response_data::Ack{"x"}};
  auto seq2 = db().commit_session_with_event(changed, commit);
  ASSERT_TRUE(seq2);
  // Each commit appends one event, so the second commit gets sequence 2.
  EXPECT_EQ(*seq2, 2);
  auto stored = *db().get_session(s.id);
  EXPECT_EQ(stored->title, "renamed");
  // The new cwd and created_at_ms were ignored: the stored row keeps /tmp and 10.
  EXPECT_EQ(stored->cwd, "/tmp");
  EXPECT_EQ(stored->created_at_ms, 10);
  EXPECT_EQ(stored->tmux_session, "wexl-a");
  // No idempotency row existed for this scope and key, so none was written, yet the session and
  // the event were.
  EXPECT_EQ(q("SELECT count(*) FROM idempotency_log"), "0");
  EXPECT_EQ(q("SELECT payload_json FROM events WHERE seq = 2"),
            json::to_json(DaemonEvent(changed)));
  EXPECT_TRUE(q("SELECT payload_json FROM events WHERE seq = 2")
                  ->starts_with(R"({"event":"session_updated")"));

  // Inside an open transaction the commit fails at BEGIN and writes nothing.
  ASSERT_TRUE(sqlite::exec(db().connection(), "BEGIN"));
  auto refused = db().commit_session_with_event(sample_session("ses_b", 1), std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, DbError::Kind::sqlite);
  // Rolling back returns the connection to autocommit for the rest of the fixture.
  ASSERT_TRUE(sqlite::exec(db().connection(), "ROLLBACK"));
}

TEST_F(Records, LaunchCommitRollsBackEverythingOnFailure) {
  // A trigger makes the event insert fail after the session row was written.
  testing::exec_sql(path_,
                    "CREATE TRIGGER no_events BEFORE INSERT ON events "
                    "BEGIN SELECT RAISE(ABORT, 'events refused'); END;");
  auto refused = db().commit_session_with_event(sample_session("ses_a", 1), std::nullopt);
  ASSERT_FALSE(refused);
  // The error message carries the text raised by the trigger.
  EXPECT_NE(refused.error().message().find("events refused"), std::string::npos);
  EXPECT_EQ(q("SELECT count(*) FROM sessions"), "0");
  // Autocommit being back on shows the failed commit rolled back and closed its transaction
  // instead of leaving it open.
  EXPECT_TRUE(sqlite::in_autocommit(db().connection()));
}

TEST_F(Records, OrphanedLocalSessionsAreMarkedExited) {
  auto local = sample_session("ses_local", 1);
  auto tmux = sample_session("ses_tmux", 2);
  tmux.tmux_session = "wexl-tmux";
  auto starting = sample_session("ses_starting", 3);
  starting.lifecycle = session_lifecycle::Starting{};
  auto gone = sample_session("ses_gone", 4);
  gone.lifecycle = session_lifecycle::Disconnected{};
  for (const auto& s : {local, tmux, starting, gone})
    ASSERT_TRUE(db().commit_session_with_event(s, std::nullopt));
  // Only sessions with no tmux session that are running or starting are marked. Here that is
  // ses_local and ses_starting, in that order. The tmux-backed and disconnected sessions keep
  // their lifecycles.
  auto marked = db().mark_orphaned_local_sessions();
  ASSERT_TRUE(marked);
  ASSERT_EQ(marked->size(), 2u);
  EXPECT_EQ((*marked)[0].id.str(), "ses_local");
  // Marked sessions get Exited with code -1.
  EXPECT_EQ((*marked)[1].lifecycle, SessionLifecycle(session_lifecycle::Exited{-1}));
  EXPECT_EQ((*db().get_session(tmux.id))->lifecycle,
            SessionLifecycle(session_lifecycle::Running{}));
  EXPECT_EQ((*db().get_session(gone.id))->lifecycle,
            SessionLifecycle(session_lifecycle::Disconnected{}));
  // The four events come from the four commits.
  EXPECT_EQ(q("SELECT count(*) FROM events"), "4");  // no event of its own
}

// Builds a test message. Every id string must parse, because each parse result is dereferenced
// without a check. The body is derived from the id, and an absent sender leaves from_session_id
// unset.
MailMessage mail(std::string id, std::optional<std::string> from, std::string to, int64_t at) {
  MailMessage m;
  m.id = *MessageId::parse(id);
  if (from) m.from_session_id = *SessionId::parse(*from);
  m.to_session_id = *SessionId::parse(to);
  m.body = "body of " + id;
  m.created_at_ms = at;
  return m;
}

TEST_F(Records, MailDeduplicationByKey) {
  auto first = db().insert_message(mail("msg_1", "ses_a", "ses_b", 1), "key");
  ASSERT_TRUE(first);
  // changed is true only when a new row was inserted.
  EXPECT_TRUE(first->changed);
  // Same sender, recipient and key: the stored msg_1 comes back unchanged and msg_2 is never
  // written.
  auto repeat = db().insert_message(mail("msg_2", "ses_a", "ses_b", 2), "key");
  ASSERT_TRUE(repeat);
  EXPECT_FALSE(repeat->changed);
  EXPECT_EQ(repeat->message.id.str(), "msg_1");
  // Without a key every call inserts.
  ASSERT_TRUE(db().insert_message(mail("msg_3", "ses_a", "ses_b", 3), std::nullopt));
  ASSERT_TRUE(db().insert_message(mail("msg_4", "ses_a", "ses_b", 4), std::nullopt));
  // No sender counts as the empty sender.
  ASSERT_TRUE(db().insert_message(mail("msg_5", std::nullopt, "ses_b", 5), "anon"));
  auto anon = db().insert_message(mail("msg_6", std::nullopt, "ses_b", 6), "anon");
  EXPECT_FALSE(anon->changed);
  EXPECT_EQ(anon->message.id.str(), "msg_5");
  // The four rows are msg_1, msg_3, msg_4 and msg_5.
  EXPECT_EQ(q("SELECT count(*) FROM messages"), "4");
  // The unique index stands behind the lookup.
  EXPECT_FALSE(
      sqlite::exec(db().connection(),
                   "INSERT INTO messages (id, to_session_id, idempotency_key, body, created_at_ms) "
                   "VALUES ('msg_x', 'ses_b', 'anon', 'b', 7)"));
}

TEST_F(Records, AcknowledgingMail) {
  ASSERT_TRUE(db().insert_message(mail("msg_1", "ses_a", "ses_b", 1), std::nullopt));
  auto first = db().ack_message(*MessageId::parse("msg_1"));
  // Acknowledging again succeeds but changes nothing and keeps the first timestamp.
  auto second = db().ack_message(*MessageId::parse("msg_1"));
  ASSERT_TRUE(first && *first && second && *second);
  EXPECT_TRUE((*first)->changed);
  EXPECT_FALSE((*second)->changed);
  EXPECT_TRUE((*first)->message.acked_at_ms);
  EXPECT_EQ((*first)->message.acked_at_ms, (*second)->message.acked_at_ms);
  // An unknown message id gives a success holding an empty optional.
  EXPECT_FALSE(*db().ack_message(*MessageId::parse("msg_none")));
}

TEST_F(Records, InboxWindowAndWholeInboxAcknowledgement) {
  // One explicit transaction wraps all 300 inserts, so they share a single commit.
  ASSERT_TRUE(sqlite::exec(db().connection(), "BEGIN"));
  for (int i = 0; i < 250; ++i) {
    ASSERT_TRUE(db().insert_message(mail("msg_" + std::to_string(i), "ses_a", "ses_b", 1000 + i),
                                    std::nullopt));
  }
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(db().insert_message(mail("msg_o" + std::to_string(i), "ses_a", "ses_c", 5000 + i),
                                    std::nullopt));
  }
  ASSERT_TRUE(sqlite::exec(db().connection(), "COMMIT"));
  // The listing is a window of the newest 200 messages in ascending order. Of 300 messages, the
  // newest 200 are the ses_b ones stamped 1100 to 1249 (150) plus all 50 ses_c ones stamped 5000
  // to 5049, hence front 1100 and back 5049.
  auto all = db().list_messages(std::nullopt, false);
  ASSERT_EQ(all->size(), 200u);
  EXPECT_EQ(all->front().created_at_ms, 1100);
  EXPECT_EQ(all->back().created_at_ms, 5049);
  EXPECT_TRUE(*db().has_unacked_messages(*SessionId::parse("ses_b")));

  // All 250 ses_b messages are acknowledged, as the count check shows, but only the newest 200
  // come back, so the front one is stamped 1050.
  auto acked = db().ack_all_messages_for_session(*SessionId::parse("ses_b"));
  ASSERT_TRUE(acked);
  ASSERT_EQ(acked->size(), 200u);
  EXPECT_EQ(acked->front().created_at_ms, 1050);
  EXPECT_TRUE(acked->front().acked_at_ms);
  EXPECT_EQ(
      q("SELECT count(*) FROM messages WHERE to_session_id = 'ses_b' AND acked_at_ms IS NULL"),
      "0");
  EXPECT_FALSE(*db().has_unacked_messages(*SessionId::parse("ses_b")));
  // Once nothing is left unacknowledged, a repeat acknowledges nothing and returns an empty list.
  EXPECT_TRUE(db().ack_all_messages_for_session(*SessionId::parse("ses_b"))->empty());
  // The second argument restricts the listing to unacknowledged messages; only ses_c's 50 remain.
  EXPECT_EQ(db().list_messages(std::nullopt, true)->size(), 50u);
  EXPECT_EQ(db().list_messages(*SessionId::parse("ses_b"), false)->size(), 200u);
  EXPECT_TRUE(db().list_messages(*SessionId::parse("ses_b"), true)->empty());
}

}  // namespace
}  // namespace wexl
