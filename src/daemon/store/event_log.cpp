// The event log: every published change gets a sequence number; only a recent window of the
// log stays in the table.

#include <limits>

#include "daemon/store/db.h"
#include "daemon/store/db_internal.h"
#include "proto/json_codec.h"

namespace wexl {

namespace {

constexpr int64_t kPruneEvery = 256;
constexpr int64_t kWindow = 2000;

}  // namespace

DbResult<int64_t> DaemonDb::append_event(const DaemonEvent& event) {
  std::string payload_json = json::to_json(event);
  sqlite3* db = conn_.get();
  int64_t seq = 0;
  {
    DB_LET(stmt, sqlite::Statement::prepare(
                     db, "INSERT INTO events (payload_json, created_at_ms) VALUES (?1, ?2)"));
    DB_TRY(stmt.bind(1, payload_json));
    DB_TRY(stmt.bind(2, db::now_unix_ms()));
    DB_TRY(stmt.run());
    seq = static_cast<int64_t>(sqlite3_last_insert_rowid(db));
  }
  if (seq % kPruneEvery == 0) {
    int64_t bound = seq < std::numeric_limits<int64_t>::min() + kWindow
                        ? std::numeric_limits<int64_t>::min()
                        : seq - kWindow;
    // A failed prune is made up for by the next one, which deletes everything older anyway.
    if (auto stmt = sqlite::Statement::prepare(db, "DELETE FROM events WHERE seq <= ?1")) {
      if (stmt->bind(1, bound)) (void)stmt->run();
    }
    if (sqlite::in_autocommit(db)) {
      (void)passive_checkpoint();
    } else {
      checkpoint_flag_ = true;
    }
  }
  return seq;
}

DbResult<std::pair<int64_t, int64_t>> DaemonDb::passive_checkpoint() {
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), "PRAGMA wal_checkpoint(PASSIVE)"));
  DB_LET(row, stmt.step());
  if (!row)
    return std::unexpected(DbError(sqlite::SqliteError{SQLITE_ERROR, "Query returned no rows"}));
  DB_LET(log_pages, stmt.integer(1));
  DB_LET(moved_pages, stmt.integer(2));
  return std::pair{log_pages, moved_pages};
}

}  // namespace wexl
