#pragma once
// DbError: why a database operation failed. Every variant reaches the wire as code `sqlite`,
// retryable, without a hint.

#include <cstdint>
#include <string>

#include "daemon/store/sqlite_stmt.h"
#include "daemon/sys/os_error.h"
#include "proto/error.h"
#include "proto/ids.h"
#include "proto/json_error.h"

namespace wexl {

struct DbError {
  enum class Kind { sqlite, json, invalid_id, io, wal_unavailable, schema_mismatch };

  Kind kind = Kind::sqlite;
  // The lower-level error's text; for wal_unavailable the journal mode SQLite answered.
  std::string detail;
  uint32_t found = 0;     // schema_mismatch
  uint32_t expected = 0;  // schema_mismatch
  int sqlite_code = 0;    // sqlite: SQLite's extended result code

  DbError(const sqlite::SqliteError& error)
      : kind(Kind::sqlite), detail(error.message), sqlite_code(error.code) {}
  DbError(const json::JsonError& error) : kind(Kind::json), detail(error.text()) {}
  DbError(const IdError& error) : kind(Kind::invalid_id), detail(id_error_text(error)) {}
  DbError(const OsError& error) : kind(Kind::io), detail(error.message) {}

  static DbError wal_unavailable(std::string actual);
  static DbError schema_mismatch(uint32_t found, uint32_t expected);

  // "SQLite error: …", "unsupported schema version 2 (expected 1)", …
  std::string message() const;
  // The variant's name and payload, for logs.
  std::string debug() const;
  StructuredError to_structured() const;

 private:
  DbError() = default;
};

}  // namespace wexl
