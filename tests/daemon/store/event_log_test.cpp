/*
 * Tests the daemon database's event log and its idempotency log. append_event numbers events from
 * one and, at each multiple of 256 appended, keeps only the newest 2000. It then checkpoints at
 * once outside a transaction, or sets a flag that take_checkpoint_flag clears. begin_idempotent,
 * commit_idempotent and abort_pending_idempotent move a row keyed by scope and key from pending to
 * committed, or remove it. Each test runs on a fresh writer database from WriterDbTest.
 */
#include <gtest/gtest.h>

#include "daemon/db_test_fixture.h"
#include "daemon/store/db.h"
#include "daemon/store/idempotency.h"
#include "daemon/store_test_util.h"

namespace wexl {
namespace {

using testing::query_text;

// Builds a session-closed event for the session ses_i.
DaemonEvent closed(int i) {
  return daemon_event::SessionClosed{*SessionId::parse("ses_" + std::to_string(i))};
}

class EventLog : public testing::WriterDbTest {
 protected:
  // Read on the writer's own connection, so that an open transaction's rows count.
  std::string range() {
    // Gives "lowest..highest count", or "error" if the query cannot run.
    auto stmt = sqlite::Statement::prepare(
        db().connection(), "SELECT min(seq) || '..' || max(seq) || ' ' || count(*) FROM events");
    if (!stmt || !stmt->step().value_or(false)) return "error";
    return stmt->text(0).value_or("error");
  }
};

TEST_F(EventLog, AppendStoresTheEventText) {
  // The first event in a fresh database gets number 1.
  auto seq = db().append_event(closed(1));
  ASSERT_TRUE(seq);
  EXPECT_EQ(*seq, 1);
  EXPECT_EQ(query_text(path_, "SELECT payload_json FROM events"),
            R"({"event":"session_closed","session_id":"ses_1"})");
  EXPECT_FALSE(db().take_checkpoint_flag());
}

TEST_F(EventLog, PruningAcrossThe256thEventOutsideTransactions) {
  for (int i = 1; i <= 255; ++i) ASSERT_TRUE(db().append_event(closed(i)));
  EXPECT_FALSE(db().take_checkpoint_flag());
  // 256: the bound 256 - 2000 deletes nothing; the checkpoint runs at once, so no flag is left.
  EXPECT_EQ(*db().append_event(closed(256)), 256);
  EXPECT_EQ(range(), "1..256 256");
  EXPECT_FALSE(db().take_checkpoint_flag());
}

TEST_F(EventLog, WindowOf2000AfterEachPruningStep) {
  // The bulk goes through one transaction to keep the test quick; the window is the same.
  ASSERT_TRUE(sqlite::exec(db().connection(), "BEGIN IMMEDIATE"));
  // 2047 events sit just below the eighth multiple of 256, so nothing is pruned yet.
  for (int i = 1; i <= 2047; ++i) ASSERT_TRUE(db().append_event(closed(i)));
  EXPECT_EQ(range(), "1..2047 2047");
  // At 2048 the prune deletes numbers up to 48, leaving 49 to 2048, which is 2000 rows.
  EXPECT_EQ(*db().append_event(closed(2048)), 2048);
  EXPECT_EQ(range(), "49..2048 2000");
  // The window grows past 2000 until 2304, where numbers up to 304 go and 305 to 2304 remain.
  for (int i = 2049; i <= 2304; ++i) ASSERT_TRUE(db().append_event(closed(i)));
  EXPECT_EQ(range(), "305..2304 2000");
  // Inside the transaction the checkpoint waits: the flag is set, taken once after the commit.
  ASSERT_TRUE(sqlite::exec(db().connection(), "COMMIT"));
  EXPECT_TRUE(db().take_checkpoint_flag());
  EXPECT_FALSE(db().take_checkpoint_flag());
  // The checkpoint reports two page counts, and the first is at least the second.
  auto pages = db().passive_checkpoint();
  ASSERT_TRUE(pages);
  EXPECT_GE(pages->first, pages->second);
  // Numbers are never reused after deletions.
  ASSERT_TRUE(sqlite::exec(db().connection(), "DELETE FROM events"));
  // The next number follows 2304 even though the table is empty.
  EXPECT_EQ(*db().append_event(closed(0)), 2305);
  // A snapshot carries the highest number.
  EXPECT_EQ(db().load_snapshot()->seq, 2305);
}

TEST_F(EventLog, AppendsOffTheMultipleNeverTouchTheFlag) {
  ASSERT_TRUE(sqlite::exec(db().connection(), "BEGIN"));
  // 255 appends never reach a multiple of 256, so neither a prune nor a checkpoint request
  // happens.
  for (int i = 1; i < 256; ++i) ASSERT_TRUE(db().append_event(closed(i)));
  ASSERT_TRUE(sqlite::exec(db().connection(), "COMMIT"));
  EXPECT_FALSE(db().take_checkpoint_flag());
}

// ---- idempotency log ----

class Idempotency : public testing::WriterDbTest {
 protected:
  IdempotencyKey key_ = *IdempotencyKey::parse("retry-1");
  // Gives status, resource identifier and stored answer joined by bars, with NULL for missing
  // columns, or "none" when no row exists.
  std::string row() {
    return query_text(path_,
                      "SELECT status || '|' || coalesce(resource_id, 'NULL') || '|' || "
                      "coalesce(response_json, 'NULL') FROM idempotency_log")
        .value_or("none");
  }
};

TEST_F(Idempotency, FreshThenReplayAfterCommit) {
  // A new key stores a pending row that keeps the caller's identifier as its resource identifier.
  // It has no answer yet.
  auto fresh = idempotency::begin_idempotent(db(), "folder_new", key_, "h1", "pending");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, IdempotencyBegin(idempotency_begin::Fresh{"pending"}));
  EXPECT_EQ(row(), "pending|pending|NULL");

  ResponseData answer = response_data::Ack{"fld_1"};
  ASSERT_TRUE(idempotency::commit_idempotent(db(), "folder_new", key_, "fld_1", answer));
  std::string committed = row();
  EXPECT_EQ(committed, "committed|fld_1|" + json::to_json(answer));
  // The same scope, key and hash h1 after a commit replays the stored answer and leaves the row
  // unchanged.
  auto replay = idempotency::begin_idempotent(db(), "folder_new", key_, "h1", "pending");
  ASSERT_TRUE(replay);
  EXPECT_EQ(*replay, IdempotencyBegin(idempotency_begin::Replay{answer}));
  EXPECT_EQ(row(), committed);
  // Abort after a commit leaves the row.
  ASSERT_TRUE(idempotency::abort_pending_idempotent(db(), "folder_new", key_));
  EXPECT_EQ(row(), committed);
}

TEST_F(Idempotency, ConflictNamesKeyThenScopeAndChangesNothing) {
  ASSERT_TRUE(idempotency::begin_idempotent(db(), "env_set", key_, "h1", "pending"));
  // On the first pass the row is pending, and on the second it has been committed. A different
  // hash conflicts both times.
  for (int committed = 0; committed < 2; ++committed) {
    auto conflict = idempotency::begin_idempotent(db(), "env_set", key_, "h2", "pending");
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error(),
              make_error(ErrorCode::idempotency_conflict,
                         "idempotency key 'retry-1' in scope 'env_set' was already used with "
                         "different parameters",
                         false));
    ASSERT_TRUE(
        idempotency::commit_idempotent(db(), "env_set", key_, "X", response_data::Deleted{"X"}));
  }
  // The same key in another scope is independent.
  auto other = idempotency::begin_idempotent(db(), "env_rm", key_, "h2", "pending");
  EXPECT_EQ(*other, IdempotencyBegin(idempotency_begin::Fresh{"pending"}));
}

TEST_F(Idempotency, PendingHandsBackTheFirstIdentifier) {
  ASSERT_TRUE(idempotency::begin_idempotent(db(), "term_new", key_, "h1", "ses_first"));
  // A second begin while the row is pending gives back the identifier stored first, not the new
  // one.
  auto again = idempotency::begin_idempotent(db(), "term_new", key_, "h1", "ses_second");
  EXPECT_EQ(*again, IdempotencyBegin(idempotency_begin::Pending{"ses_first"}));
  // Committed without an answer, or without an identifier, still counts as pending.
  testing::exec_sql(path_, "UPDATE idempotency_log SET status = 'committed', resource_id = NULL");
  // With no stored identifier, the caller's own identifier comes back instead.
  auto no_answer = idempotency::begin_idempotent(db(), "term_new", key_, "h1", "ses_third");
  EXPECT_EQ(*no_answer, IdempotencyBegin(idempotency_begin::Pending{"ses_third"}));
  // Abort removes a pending row; then the key is fresh again.
  testing::exec_sql(path_, "UPDATE idempotency_log SET status = 'pending'");
  ASSERT_TRUE(idempotency::abort_pending_idempotent(db(), "term_new", key_));
  EXPECT_EQ(row(), "none");
}

TEST_F(Idempotency, InsideATransactionTheRowGoesWithIt) {
  ASSERT_TRUE(sqlite::exec(db().connection(), "BEGIN IMMEDIATE"));
  // Inside an open transaction the begin does not commit on its own, so rolling back also removes
  // the row.
  ASSERT_TRUE(idempotency::begin_idempotent(db(), "host_add", key_, "h1", "pending"));
  EXPECT_FALSE(sqlite::in_autocommit(db().connection()));
  ASSERT_TRUE(sqlite::exec(db().connection(), "ROLLBACK"));
  EXPECT_EQ(row(), "none");
  // A commit for a scope and key without a row: no error, no row.
  ASSERT_TRUE(idempotency::commit_idempotent(db(), "host_add", key_, "x", response_data::Ack{"x"}));
  EXPECT_EQ(row(), "none");
}

TEST_F(Idempotency, UnreadableStoredAnswerIsARetryableSqliteError) {
  ASSERT_TRUE(idempotency::begin_idempotent(db(), "account_add", key_, "h1", "pending"));
  // A committed row whose answer cannot be read back as a response.
  testing::exec_sql(
      path_,
      "UPDATE idempotency_log SET status = 'committed', response_json = '{\"type\":\"nope\"}'");
  auto broken = idempotency::begin_idempotent(db(), "account_add", key_, "h1", "pending");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code, ErrorCode::sqlite);
  EXPECT_TRUE(broken.error().retryable);
  EXPECT_TRUE(broken.error().message.starts_with("JSON codec error: ")) << broken.error().message;
  // The failed begin leaves no transaction open on the connection.
  EXPECT_TRUE(sqlite::in_autocommit(db().connection()));
}

}  // namespace
}  // namespace wexl
