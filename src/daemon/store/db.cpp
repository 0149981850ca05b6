#include "daemon/store/db.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <limits>

#include "daemon/store/db_internal.h"

namespace wexl {

namespace {

// Step 3 of opening: the journal mode must come back as "wal", in any case.
DbResult<void> enable_wal(sqlite3* db) {
  DB_LET(stmt, sqlite::Statement::prepare(db, "PRAGMA journal_mode = WAL"));
  DB_LET(row, stmt.step());
  // A missing row is an error, with the same message other single-row reads use.
  if (!row)
    return std::unexpected(DbError(sqlite::SqliteError{SQLITE_ERROR, "Query returned no rows"}));
  DB_LET(mode, stmt.text(0));
  // The reply is compared without regard to case, so "WAL" passes; an in-memory database answers
  // "memory" and fails as WAL unavailable.
  std::string lower = mode;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower != "wal") return std::unexpected(DbError::wal_unavailable(mode));
  return {};
}

}  // namespace

DbResult<DaemonDb> DaemonDb::open_writer(const std::filesystem::path& path) {
  DB_LET(conn,
         sqlite::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI));
  // chmod runs right after open, before WAL is enabled and before any migration writes.
  if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(DbError(os_error(errno)));
  DB_TRY(enable_wal(conn.get()));
  DB_TRY(sqlite::exec(conn.get(), "PRAGMA synchronous = FULL; PRAGMA busy_timeout = 2500;"));
  DB_TRY(run_migrations(conn.get()));
  // Foreign keys are enabled after the migrations, so the migration steps run with the checks off.
  DB_TRY(sqlite::exec(conn.get(), "PRAGMA foreign_keys = ON;"));
  std::optional<std::filesystem::path> secrets;
  // A bare filename has no parent, so no secrets path is set.
  if (path.has_parent_path()) secrets = path.parent_path() / "secrets.json";
  return DaemonDb(std::move(conn), std::move(secrets));
}

namespace db {

int64_t now_unix_ms() {
  using namespace std::chrono;
  auto since = system_clock::now().time_since_epoch();
  // A clock set before 1970 gives 0 rather than a negative time.
  if (since.count() < 0) return 0;
  auto ms = duration_cast<milliseconds>(since).count();
  if (ms < 0) return 0;
  return static_cast<int64_t>(ms);
}

}  // namespace db

DbResult<bool> table_exists(sqlite3* db, std::string_view table) {
  DB_LET(stmt, sqlite::Statement::prepare(
                   db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
  DB_TRY(stmt.bind(1, table));
  DB_LET(row, stmt.step());
  // The step result tells whether a row came back, which is whether the table exists.
  return row;
}

DbResult<std::vector<std::string>> table_columns(sqlite3* db, std::string_view table) {
  // PRAGMA table_info takes no parameters; callers pass only our own constant table names.
  DB_LET(stmt, sqlite::Statement::prepare(db, "PRAGMA table_info(" + std::string(table) + ")"));
  std::vector<std::string> names;
  for (;;) {
    DB_LET(row, stmt.step());
    if (!row) break;
    // Column 1 of table_info is the column name.
    DB_LET(name, stmt.text(1));
    names.push_back(std::move(name));
  }
  return names;
}

DbResult<bool> column_exists(sqlite3* db, std::string_view table, std::string_view column) {
  DB_LET(names, table_columns(db, table));
  for (const auto& name : names) {
    if (name == column) return true;
  }
  return false;
}

bool has_target_id_column(const std::vector<std::string>& columns) {
  for (const auto& name : columns) {
    if (name == "target_id") return true;
  }
  return false;
}

}  // namespace wexl
