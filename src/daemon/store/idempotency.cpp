/*
 * Keeps an idempotency_log row per scope and key that holds the first request's hash, a status of
 * 'pending' or 'committed', a resource identifier and, once committed, the response as JSON.
 * begin_idempotent reads that row inside a savepoint and either inserts a pending row (Fresh),
 * refuses a different hash, replays the stored response (Replay) or reports the pending row's
 * identifier (Pending). commit_idempotent fills in the answer and marks the row committed, and
 * abort_pending_idempotent deletes a row only while it is still pending. All of them work on the
 * connection that DaemonDb hands out.
 */
#include "daemon/store/idempotency.h"

#include <fmt/format.h>

#include "daemon/store/db_internal.h"
#include "proto/json_codec.h"

namespace wexl::idempotency {

namespace {

// resource_id and response_json may be NULL in the table, so they are optional here; a pending row
// written by insert_pending always has a NULL response_json.
struct LogRow {
  std::string request_hash;
  std::string status;
  std::optional<std::string> resource_id;
  std::optional<std::string> response_json;
};

// Only the first matching row is stepped to. A row whose request_hash or status is NULL or not
// text fails Statement::text's kind check and comes back as an error, not as a missing row.
DbResult<std::optional<LogRow>> read_row(sqlite3* db, std::string_view scope,
                                         const IdempotencyKey& key) {
  DB_LET(stmt, sqlite::Statement::prepare(db, R"sql(
    SELECT request_hash, status, resource_id, response_json
    FROM idempotency_log WHERE scope = ?1 AND key = ?2)sql"));
  DB_TRY(stmt.bind(1, scope));
  DB_TRY(stmt.bind(2, key.str()));
  DB_LET(row, stmt.step());
  // No matching row is a success holding an empty optional, which begin_in_savepoint takes as its
  // cue to insert.
  if (!row) return std::optional<LogRow>{};
  DB_LET(hash, stmt.text(0));
  DB_LET(status, stmt.text(1));
  DB_LET(resource, stmt.optional_text(2));
  DB_LET(response, stmt.optional_text(3));
  return std::optional<LogRow>(
      LogRow{std::move(hash), std::move(status), std::move(resource), std::move(response)});
}

// Writes the row as 'pending' with no response, stamped with the current time in milliseconds.
DbResult<void> insert_pending(sqlite3* db, std::string_view scope, const IdempotencyKey& key,
                              std::string_view request_hash, std::string_view resource_id) {
  DB_LET(stmt, sqlite::Statement::prepare(db, R"sql(
    INSERT INTO idempotency_log (scope, key, request_hash, status, resource_id, response_json, updated_at_ms)
    VALUES (?1, ?2, ?3, 'pending', ?4, NULL, ?5))sql"));
  DB_TRY(stmt.bind(1, scope));
  DB_TRY(stmt.bind(2, key.str()));
  DB_TRY(stmt.bind(3, request_hash));
  DB_TRY(stmt.bind(4, resource_id));
  DB_TRY(stmt.bind(5, db::now_unix_ms()));
  DB_TRY(stmt.run());
  return {};
}

// The part of begin that runs inside the savepoint; `inserted` tells whether it wrote.
std::expected<IdempotencyBegin, StructuredError> begin_in_savepoint(
    sqlite3* db, std::string_view scope, const IdempotencyKey& key, std::string_view request_hash,
    std::string_view provisional, bool& inserted) {
  auto row = read_row(db, scope, key);
  if (!row) return std::unexpected(row.error().to_structured());
  if (!*row) {
    if (auto ok = insert_pending(db, scope, key, request_hash, provisional); !ok) {
      return std::unexpected(ok.error().to_structured());
    }
    inserted = true;
    return idempotency_begin::Fresh{std::string(provisional)};
  }
  const LogRow& stored = **row;
  // The same key with another hash is refused outright and marked not retryable. Nothing was
  // written, so begin_idempotent rolls the savepoint back.
  if (stored.request_hash != request_hash) {
    return std::unexpected(make_error(
        ErrorCode::idempotency_conflict,
        fmt::format("idempotency key '{}' in scope '{}' was already used with different parameters",
                    key.str(), scope),
        false));
  }
  // Replay needs both a 'committed' status and a stored response; a committed row whose
  // response_json is NULL falls through to Pending below.
  if (stored.status == "committed" && stored.response_json) {
    auto response = json::from_json<ResponseData>(*stored.response_json);
    if (!response) return std::unexpected(DbError(response.error()).to_structured());
    return idempotency_begin::Replay{std::move(*response)};
  }
  // Example: a pending row with a NULL resource_id and provisional "r-2" yields Pending{"r-2"}; a
  // stored "r-1" wins over it.
  return idempotency_begin::Pending{stored.resource_id.value_or(std::string(provisional))};
}

}  // namespace

// The savepoint is kept (released) only when a row was inserted; for a replay, a pending row, a
// conflict or any error it is rolled back and then released, because ROLLBACK TO alone leaves the
// savepoint open.
std::expected<IdempotencyBegin, StructuredError> begin_idempotent(
    DaemonDb& daemon_db, std::string_view scope, const IdempotencyKey& key,
    std::string_view request_hash, std::string_view provisional_resource_id) {
  sqlite3* db = daemon_db.connection();
  if (auto ok = sqlite::exec(db, "SAVEPOINT wexl_idem_begin"); !ok) {
    return std::unexpected(DbError(ok.error()).to_structured());
  }
  bool inserted = false;
  auto result = begin_in_savepoint(db, scope, key, request_hash, provisional_resource_id, inserted);
  if (result && inserted) {
    // If the release fails, the insert is rolled back and the error is returned, so a caller is
    // never told Fresh for a row that may not have been kept.
    if (auto released = sqlite::exec(db, "RELEASE wexl_idem_begin"); !released) {
      (void)sqlite::exec(db, "ROLLBACK TO wexl_idem_begin");
      (void)sqlite::exec(db, "RELEASE wexl_idem_begin");
      return std::unexpected(DbError(released.error()).to_structured());
    }
    return result;
  }
  (void)sqlite::exec(db, "ROLLBACK TO wexl_idem_begin");
  (void)sqlite::exec(db, "RELEASE wexl_idem_begin");
  return result;
}

// Updates whatever row matches scope and key, pending or already committed, and replaces its
// resource_id. If no row matches, the UPDATE changes nothing and this still succeeds.
DbResult<void> commit_idempotent(DaemonDb& daemon_db, std::string_view scope,
                                 const IdempotencyKey& key, std::string_view resource_id,
                                 const ResponseData& response) {
  std::string response_json = json::to_json(response);
  DB_LET(stmt, sqlite::Statement::prepare(daemon_db.connection(), R"sql(
    UPDATE idempotency_log
    SET status = 'committed', resource_id = ?3, response_json = ?4, updated_at_ms = ?5
    WHERE scope = ?1 AND key = ?2)sql"));
  DB_TRY(stmt.bind(1, scope));
  DB_TRY(stmt.bind(2, key.str()));
  DB_TRY(stmt.bind(3, resource_id));
  DB_TRY(stmt.bind(4, response_json));
  DB_TRY(stmt.bind(5, db::now_unix_ms()));
  DB_TRY(stmt.run());
  return {};
}

// A key that has no row, or only a committed one, is a success that deletes nothing.
DbResult<void> abort_pending_idempotent(DaemonDb& daemon_db, std::string_view scope,
                                        const IdempotencyKey& key) {
  DB_LET(stmt,
         sqlite::Statement::prepare(
             daemon_db.connection(),
             "DELETE FROM idempotency_log WHERE scope = ?1 AND key = ?2 AND status = 'pending'"));
  DB_TRY(stmt.bind(1, scope));
  DB_TRY(stmt.bind(2, key.str()));
  DB_TRY(stmt.run());
  return {};
}

}  // namespace wexl::idempotency
