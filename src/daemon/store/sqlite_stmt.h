#pragma once
// A thin owner of SQLite's C handles: the connection, prepared statements with bound
// parameters, and column reads that check each column's stored kind before converting it.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wexl::sqlite {

struct SqliteError {
  int code = SQLITE_ERROR;
  std::string message;
};

template <class T>
using Result = std::expected<T, SqliteError>;

// The connection's last error, with SQLite's own text.
SqliteError last_error(sqlite3* db);

// Owns one connection; closes it when it ends.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection();
  Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Opens `path` with `flags` (SQLITE_OPEN_*), always without SQLite's internal mutex.
Result<Connection> open(const std::string& path, int flags);

// Runs a batch of constant statements without parameters.
Result<void> exec(sqlite3* db, const char* sql);

// Whether the connection is outside any transaction.
bool in_autocommit(sqlite3* db);

// One prepared statement. Parameters are numbered from 1, columns from 0.
class Statement {
 public:
  static Result<Statement> prepare(sqlite3* db, std::string_view sql);

  Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
  }
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Result<void> bind(int index, std::string_view text);
  Result<void> bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  Result<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, const std::optional<std::string>& text);
  Result<void> bind(int index, int64_t value);
  Result<void> bind_null(int index);

  // true while a row is available, false once the statement is done.
  Result<bool> step();
  // Steps to the end, for statements that return no rows.
  Result<void> run();
  // Makes the statement ready to run again; the parameters keep their values until bound anew.
  void reset();

  // Column reads: the column must hold the named kind; only the optional forms accept NULL.
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<int64_t> integer(int column) const;
  Result<std::optional<int64_t>> optional_integer(int column) const;

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Result<void> check_bind(int rc);
  Result<void> check_kind(int column, int wanted, bool null_ok) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace wexl::sqlite
