// The schema of state.db and the migrations that bring older layouts up to date in place.

#include <fmt/format.h>

#include "daemon/store/db.h"
#include "daemon/store/db_internal.h"

namespace wexl {

namespace {

// Creates every table and index that does not exist yet, and seeds schema_meta with version 1 only
// when it has no row. On an existing database it alters no table that is already there.
constexpr const char* kSchemaBatch = R"sql(
CREATE TABLE IF NOT EXISTS schema_meta (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL
);
INSERT OR IGNORE INTO schema_meta (id, version) VALUES (1, 1);
CREATE TABLE IF NOT EXISTS targets (
  id TEXT PRIMARY KEY,
  display_name TEXT NOT NULL,
  target_json TEXT NOT NULL,
  compute_account_alias TEXT,
  availability_json TEXT NOT NULL,
  default_cwd TEXT,
  is_manual INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS accounts (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  provider TEXT NOT NULL,
  alias TEXT NOT NULL UNIQUE,
  auth_mode TEXT NOT NULL,
  login_state TEXT NOT NULL,
  detail TEXT,
  login_cmd TEXT,
  auth_env TEXT
);
CREATE TABLE IF NOT EXISTS shared_env_vars (
  name TEXT PRIMARY KEY,
  source TEXT NOT NULL,
  scope TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  updated_at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS folders (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  target_id TEXT,
  cwd TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  folder_id TEXT REFERENCES folders(id) ON DELETE SET NULL,
  parent_session_id TEXT,
  target_id TEXT NOT NULL,
  cwd TEXT NOT NULL,
  compute_account_alias TEXT NOT NULL,
  model_account_alias TEXT,
  kind_json TEXT NOT NULL,
  lifecycle_json TEXT NOT NULL,
  attention TEXT NOT NULL,
  tmux_session TEXT,
  created_at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS idempotency_log (
  scope TEXT NOT NULL,
  key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  status TEXT NOT NULL,
  resource_id TEXT,
  response_json TEXT,
  updated_at_ms INTEGER NOT NULL,
  PRIMARY KEY (scope, key)
);
CREATE TABLE IF NOT EXISTS events (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  payload_json TEXT NOT NULL,
  created_at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY,
  from_session_id TEXT,
  to_session_id TEXT NOT NULL,
  idempotency_key TEXT,
  body TEXT NOT NULL,
  created_at_ms INTEGER NOT NULL,
  acked_at_ms INTEGER
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_messages_dedup
  ON messages(COALESCE(from_session_id, ''), to_session_id, idempotency_key)
  WHERE idempotency_key IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_messages_inbox
  ON messages(to_session_id, acked_at_ms, created_at_ms);
)sql";

// Rebuilds an older folders table with target_id and cwd columns; the copied rows get NULL in
// both, so they become placeless folders.
constexpr const char* kRebuildFolders = R"sql(
CREATE TABLE folders_v2 (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  target_id TEXT,
  cwd TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0
);
INSERT INTO folders_v2 (id, name, sort_order)
SELECT id, name, sort_order FROM folders;
DROP TABLE folders;
ALTER TABLE folders_v2 RENAME TO folders;
)sql";

// A database written by a newer build must not be written into by this one: its layout may
// mean something this build does not know.
DbResult<void> refuse_newer_schema(sqlite3* db) {
  // A database without schema_meta, or without its row, has no recorded version and is let
  // through.
  DB_LET(has_meta, table_exists(db, "schema_meta"));
  if (!has_meta) return {};
  DB_LET(stmt, sqlite::Statement::prepare(db, "SELECT version FROM schema_meta WHERE id = 1"));
  DB_LET(row, stmt.step());
  if (!row) return {};
  DB_LET(version, stmt.integer(0));
  if (version > static_cast<int64_t>(kStoreSchemaVersion)) {
    // The stored integer is 64-bit, so it is clamped: a huge version reports as UINT32_MAX instead
    // of wrapping.
    uint32_t found = version > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(version);
    return std::unexpected(DbError::schema_mismatch(found, kStoreSchemaVersion));
  }
  return {};
}

DbResult<void> migrate_in_transaction(sqlite3* db) {
  // This check runs before the schema batch, so a newer database is refused before anything is
  // written to it.
  DB_TRY(refuse_newer_schema(db));
  DB_TRY(sqlite::exec(db, kSchemaBatch));
  // CREATE TABLE IF NOT EXISTS leaves an older folders table as it was, so the missing columns can
  // only arrive through the rebuild.
  DB_LET(folder_columns, table_columns(db, "folders"));
  if (!has_target_id_column(folder_columns)) DB_TRY(sqlite::exec(db, kRebuildFolders));
  // Each ALTER runs only when its column is absent, so running the migrations again on a current
  // database changes nothing.
  DB_LET(has_login_cmd, column_exists(db, "accounts", "login_cmd"));
  if (!has_login_cmd) DB_TRY(sqlite::exec(db, "ALTER TABLE accounts ADD COLUMN login_cmd TEXT;"));
  DB_LET(has_auth_env, column_exists(db, "accounts", "auth_env"));
  if (!has_auth_env) DB_TRY(sqlite::exec(db, "ALTER TABLE accounts ADD COLUMN auth_env TEXT;"));
  return {};
}

}  // namespace

// BEGIN IMMEDIATE takes the write lock up front, so all migration steps land together or none do.
DbResult<void> run_migrations(sqlite3* db) {
  DB_TRY(sqlite::exec(db, "BEGIN IMMEDIATE"));
  if (auto migrated = migrate_in_transaction(db); !migrated) {
    // ROLLBACK is sent only while a transaction is still open, since SQLite may already have
    // rolled back after some errors. Its own failure is ignored so that the original error is the
    // one returned.
    if (!sqlite::in_autocommit(db)) (void)sqlite::exec(db, "ROLLBACK");
    return migrated;
  }
  if (auto committed = sqlite::exec(db, "COMMIT"); !committed) {
    if (!sqlite::in_autocommit(db)) (void)sqlite::exec(db, "ROLLBACK");
    return std::unexpected(DbError(committed.error()));
  }
  return {};
}

}  // namespace wexl
