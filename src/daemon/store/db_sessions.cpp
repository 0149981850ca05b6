// Session rows: reads, attention and lifecycle changes, the launch commit, and the start-up
// sweep of local sessions that a previous daemon left behind.

#include "daemon/store/db.h"
#include "daemon/store/db_internal.h"
#include "daemon/store/db_rows.h"
#include "proto/json_codec.h"

namespace wexl {

namespace {

// Binds the id's text, or NULL when the optional is empty; the auto parameter lets one helper
// serve both FolderId and SessionId optionals.
DbResult<void> bind_optional_id(sqlite::Statement& stmt, int index, const auto& id) {
  if (id) {
    DB_TRY(stmt.bind(index, id->str()));
  } else {
    DB_TRY(stmt.bind_null(index));
  }
  return {};
}

// A new id inserts every column. An existing id updates only title, folder, lifecycle, attention
// and tmux session, so target, cwd, accounts, kind and created_at_ms keep their first values.
DbResult<void> write_session(sqlite3* db, const SessionSummary& s) {
  DB_LET(stmt, sqlite::Statement::prepare(db, R"sql(
    INSERT INTO sessions (
      id, title, folder_id, parent_session_id, target_id, cwd,
      compute_account_alias, model_account_alias, kind_json,
      lifecycle_json, attention, tmux_session, created_at_ms
    ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)
    ON CONFLICT(id) DO UPDATE SET
      title = excluded.title,
      folder_id = excluded.folder_id,
      lifecycle_json = excluded.lifecycle_json,
      attention = excluded.attention,
      tmux_session = excluded.tmux_session)sql"));
  DB_TRY(stmt.bind(1, s.id.str()));
  DB_TRY(stmt.bind(2, s.title));
  DB_TRY(bind_optional_id(stmt, 3, s.folder_id));
  DB_TRY(bind_optional_id(stmt, 4, s.parent_session_id));
  DB_TRY(stmt.bind(5, s.target_id.str()));
  DB_TRY(stmt.bind(6, s.cwd));
  DB_TRY(stmt.bind(7, s.compute_account_alias));
  DB_TRY(stmt.bind(8, s.model_account_alias));
  DB_TRY(stmt.bind(9, json::to_json(s.kind)));
  DB_TRY(stmt.bind(10, json::to_json(s.lifecycle)));
  DB_TRY(stmt.bind(11, json::to_json(s.attention)));
  DB_TRY(stmt.bind(12, s.tmux_session));
  DB_TRY(stmt.bind(13, s.created_at_ms));
  DB_TRY(stmt.run());
  return {};
}

// Marks the idempotency_log row committed with the session id and the stored response. If no row
// has this scope and key, nothing changes and no error is raised.
DbResult<void> write_commit(sqlite3* db, const IdempotencyCommit& commit,
                            const std::string& response_json, const SessionId& resource) {
  DB_LET(stmt, sqlite::Statement::prepare(db, R"sql(
    UPDATE idempotency_log
    SET status = 'committed', resource_id = ?3, response_json = ?4, updated_at_ms = ?5
    WHERE scope = ?1 AND key = ?2)sql"));
  DB_TRY(stmt.bind(1, commit.scope));
  DB_TRY(stmt.bind(2, commit.key.str()));
  DB_TRY(stmt.bind(3, resource.str()));
  DB_TRY(stmt.bind(4, response_json));
  DB_TRY(stmt.bind(5, db::now_unix_ms()));
  DB_TRY(stmt.run());
  return {};
}

// The session commit's event: appended without pruning, so it never touches the flag.
DbResult<int64_t> insert_event(sqlite3* db, std::string_view event_json) {
  DB_LET(stmt, sqlite::Statement::prepare(
                   db, "INSERT INTO events (payload_json, created_at_ms) VALUES (?1, ?2)"));
  DB_TRY(stmt.bind(1, event_json));
  DB_TRY(stmt.bind(2, db::now_unix_ms()));
  DB_TRY(stmt.run());
  // events.seq is the INTEGER PRIMARY KEY, so the last inserted rowid is the new event's seq.
  return static_cast<int64_t>(sqlite3_last_insert_rowid(db));
}

}  // namespace

DbResult<std::optional<SessionSummary>> DaemonDb::get_session(const SessionId& id) {
  DB_LET(stmt, sqlite::Statement::prepare(
                   conn_.get(), std::string(kSessionColumns) + "FROM sessions WHERE id = ?1"));
  DB_TRY(stmt.bind(1, id.str()));
  return first_row<SessionSummary>(stmt, session_from_row);
}

DbResult<bool> DaemonDb::update_session_attention(const SessionId& id, AttentionState attention) {
  // quiet_ is cleared for this id before the write runs, whether or not the row changes
  // afterwards.
  if (input_clears(attention)) quiet_->erase(id);
  DB_LET(stmt,
         sqlite::Statement::prepare(
             conn_.get(), "UPDATE sessions SET attention = ?2 WHERE id = ?1 AND attention != ?2"));
  DB_TRY(stmt.bind(1, id.str()));
  DB_TRY(stmt.bind(2, json::to_json(attention)));
  DB_TRY(stmt.run());
  return sqlite3_changes(conn_.get()) > 0;
}

DbResult<void> DaemonDb::update_session_lifecycle(const SessionId& id,
                                                  const SessionLifecycle& lifecycle) {
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(),
                                          "UPDATE sessions SET lifecycle_json = ?2 WHERE id = ?1"));
  DB_TRY(stmt.bind(1, id.str()));
  DB_TRY(stmt.bind(2, json::to_json(lifecycle)));
  DB_TRY(stmt.run());
  return {};
}

// Writes the session, the optional idempotency commit and the event in one transaction and returns
// the new event seq. Both JSON texts are built before BEGIN, so no encoding happens while the
// write lock is held.
DbResult<int64_t> DaemonDb::commit_session_with_event(
    const SessionSummary& session, const std::optional<IdempotencyCommit>& commit) {
  sqlite3* db = conn_.get();
  std::string response_json = commit ? json::to_json(commit->response) : std::string();
  std::string event_json = json::to_json(DaemonEvent(session));
  DB_TRY(sqlite::exec(db, "BEGIN IMMEDIATE"));
  // The lambda runs at once; any failed step returns early so the rollback below can undo the
  // earlier ones.
  auto writes = [&]() -> DbResult<int64_t> {
    if (input_clears(session.attention)) quiet_->erase(session.id);
    DB_TRY(write_session(db, session));
    if (commit) DB_TRY(write_commit(db, *commit, response_json, session.id));
    return insert_event(db, event_json);
  }();
  if (!writes) {
    if (!sqlite::in_autocommit(db)) (void)sqlite::exec(db, "ROLLBACK");
    return writes;
  }
  if (auto committed = sqlite::exec(db, "COMMIT"); !committed) {
    if (!sqlite::in_autocommit(db)) (void)sqlite::exec(db, "ROLLBACK");
    return std::unexpected(DbError(committed.error()));
  }
  return writes;
}

// Each Starting or Running session with no tmux_session is marked Exited with code -1, using one
// UPDATE per session outside any transaction; the returned copies carry the new lifecycle.
DbResult<std::vector<SessionSummary>> DaemonDb::mark_orphaned_local_sessions() {
  DB_LET(snapshot, load_snapshot());
  std::vector<SessionSummary> marked;
  for (auto& session : snapshot.sessions) {
    bool live = std::holds_alternative<session_lifecycle::Starting>(session.lifecycle) ||
                std::holds_alternative<session_lifecycle::Running>(session.lifecycle);
    if (!live || session.tmux_session) continue;
    session.lifecycle = session_lifecycle::Exited{-1};
    DB_TRY(update_session_lifecycle(session.id, session.lifecycle));
    marked.push_back(std::move(session));
  }
  return marked;
}

// Removes the messages addressed to the session, then the session row, and appends SessionClosed
// through append_event, all in one transaction; messages the session sent to others stay. Returns
// the event seq.
DbResult<int64_t> DaemonDb::delete_session_with_event(const SessionId& id) {
  sqlite3* db = conn_.get();
  DB_TRY(sqlite::exec(db, "BEGIN IMMEDIATE"));
  auto writes = [&]() -> DbResult<int64_t> {
    for (const char* sql :
         {"DELETE FROM messages WHERE to_session_id = ?1", "DELETE FROM sessions WHERE id = ?1"}) {
      DB_LET(stmt, sqlite::Statement::prepare(db, sql));
      DB_TRY(stmt.bind(1, id.str()));
      DB_TRY(stmt.run());
    }
    return append_event(daemon_event::SessionClosed{id});
  }();
  if (!writes) {
    if (!sqlite::in_autocommit(db)) (void)sqlite::exec(db, "ROLLBACK");
    // Unlike commit_session_with_event, this path appends through append_event, and each of its
    // failure paths clears checkpoint_flag_.
    checkpoint_flag_ = false;
    return writes;
  }
  if (auto committed = sqlite::exec(db, "COMMIT"); !committed) {
    if (!sqlite::in_autocommit(db)) (void)sqlite::exec(db, "ROLLBACK");
    checkpoint_flag_ = false;
    return std::unexpected(DbError(committed.error()));
  }
  return writes;
}

}  // namespace wexl
