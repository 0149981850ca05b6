/*
 * Wraps SQLite's C calls so each one returns a Result whose error carries SQLite's code and
 * message. open sets the connection up; Statement::prepare yields a statement that is filled with
 * bind, advanced with step or run, and read with column accessors that first check the column
 * index and stored kind through check_kind. Connection and Statement free their handles when
 * destroyed, and moving one hands the handle over and leaves the source holding null.
 */
#include "daemon/store/sqlite_stmt.h"

#include <fmt/format.h>

namespace wexl::sqlite {

namespace {

// Used only in check_kind's mismatch message; any type code not listed, SQLITE_NULL included,
// prints as "Null".
std::string_view kind_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

SqliteError last_error(sqlite3* db) {
  if (db == nullptr) return SqliteError{SQLITE_ERROR, "no connection"};
  // The extended code is meaningful because open switches extended result codes on.
  return SqliteError{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

Connection::~Connection() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed before taking over the other's, and a self-move is skipped
    // so the handle is not closed while still in use.
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

Result<Connection> open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX is always added, so the connection must not be used by two threads at once
  // without a lock of the caller's.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // Wrapped before rc is checked so that a handle returned by a failed open is still closed when
  // conn goes out of scope. A null db means SQLite could not even allocate one, and then only the
  // code can be described.
  Connection conn(db);
  if (rc != SQLITE_OK) {
    if (db == nullptr) return std::unexpected(SqliteError{rc, sqlite3_errstr(rc)});
    return std::unexpected(last_error(db));
  }
  sqlite3_extended_result_codes(db, 1);
  return conn;
}

Result<void> exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  // The message is copied into the error before sqlite3_free releases SQLite's buffer.
  SqliteError error{rc, message != nullptr ? message : sqlite3_errstr(rc)};
  sqlite3_free(message);
  return std::unexpected(std::move(error));
}

bool in_autocommit(sqlite3* db) { return sqlite3_get_autocommit(db) != 0; }

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The explicit length means the SQL need not end in a zero byte; text after the first statement
  // is ignored.
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(last_error(db));
  }
  return Statement(db, stmt);
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Result<void> Statement::check_bind(int rc) {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(last_error(db_));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end as soon as bind returns.
Result<void> Statement::bind(int index, std::string_view text) {
  return check_bind(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT));
}

Result<void> Statement::bind(int index, const std::optional<std::string>& text) {
  if (!text) return bind_null(index);
  return bind(index, std::string_view(*text));
}

Result<void> Statement::bind(int index, int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

Result<void> Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_, index)); }

// Any result other than a row or done, for instance a busy database, is returned as an error and
// not retried.
Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(last_error(db_));
}

// Any rows the statement yields are stepped past and discarded.
Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

// The error of the last step was returned by that step already.
void Statement::reset() { (void)sqlite3_reset(stmt_); }

Result<void> Statement::check_kind(int column, int wanted, bool null_ok) const {
  // The index is checked before sqlite3_column_type is asked about it.
  if (column < 0 || column >= sqlite3_column_count(stmt_)) {
    return std::unexpected(
        SqliteError{SQLITE_RANGE, fmt::format("Invalid column index: {}", column)});
  }
  int type = sqlite3_column_type(stmt_, column);
  // Kinds are never converted: an integer stored in the column makes text() fail with "Invalid
  // column type Integer at index: 0, name: ...".
  if (type == wanted || (null_ok && type == SQLITE_NULL)) return {};
  const char* name = sqlite3_column_name(stmt_, column);
  return std::unexpected(SqliteError{
      SQLITE_MISMATCH, fmt::format("Invalid column type {} at index: {}, name: {}", kind_name(type),
                                   column, name != nullptr ? name : "")});
}

Result<std::string> Statement::text(int column) const {
  if (auto ok = check_kind(column, SQLITE_TEXT, false); !ok) return std::unexpected(ok.error());
  // The text is fetched before its byte count is read, and the count, not a terminating zero, sets
  // the length, so embedded zero bytes are kept.
  auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<std::optional<std::string>> Statement::optional_text(int column) const {
  if (auto ok = check_kind(column, SQLITE_TEXT, true); !ok) return std::unexpected(ok.error());
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<std::string>{};
  auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::optional<std::string>(
      std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))));
}

Result<int64_t> Statement::integer(int column) const {
  if (auto ok = check_kind(column, SQLITE_INTEGER, false); !ok) return std::unexpected(ok.error());
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, column));
}

Result<std::optional<int64_t>> Statement::optional_integer(int column) const {
  if (auto ok = check_kind(column, SQLITE_INTEGER, true); !ok) return std::unexpected(ok.error());
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<int64_t>{};
  return std::optional<int64_t>(sqlite3_column_int64(stmt_, column));
}

}  // namespace wexl::sqlite
