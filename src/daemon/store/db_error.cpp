/*
 * Builds the two DbError variants that wrap no lower-level error, and renders any variant as text.
 * message() gives the human sentence that to_structured() forwards, and debug() gives the
 * variant-shaped form for logs.
 */
#include "daemon/store/db_error.h"

#include <fmt/format.h>

namespace wexl {

DbError DbError::wal_unavailable(std::string actual) {
  DbError error;
  error.kind = Kind::wal_unavailable;
  error.detail = std::move(actual);
  return error;
}

// Only found and expected are set; detail stays empty.
DbError DbError::schema_mismatch(uint32_t found, uint32_t expected) {
  DbError error;
  error.kind = Kind::schema_mismatch;
  error.found = found;
  error.expected = expected;
  return error;
}

std::string DbError::message() const {
  switch (kind) {
    case Kind::sqlite:
      return fmt::format("SQLite error: {}", detail);
    case Kind::json:
      return fmt::format("JSON codec error: {}", detail);
    case Kind::invalid_id:
      return fmt::format("corrupt identifier in DB: {}", detail);
    case Kind::io:
      return fmt::format("I/O error: {}", detail);
    case Kind::wal_unavailable:
      return fmt::format("SQLite failed to enable WAL journal mode (got '{}')", detail);
    case Kind::schema_mismatch:
      return fmt::format("unsupported schema version {} (expected {})", found, expected);
  }
  // Reached only for a kind value outside the enumerators; the bare detail is the best text left.
  return detail;
}

std::string DbError::debug() const {
  switch (kind) {
    case Kind::sqlite:
      // {:?} prints detail quoted and escaped, and the {{ }} in the patterns below are literal
      // braces.
      return fmt::format("Sqlite({:?})", detail);
    case Kind::json:
      return fmt::format("Json({:?})", detail);
    case Kind::invalid_id:
      return fmt::format("InvalidId({:?})", detail);
    case Kind::io:
      return fmt::format("Io({:?})", detail);
    case Kind::wal_unavailable:
      return fmt::format("WalUnavailable {{ actual: {:?} }}", detail);
    case Kind::schema_mismatch:
      return fmt::format("SchemaMismatch {{ found: {}, expected: {} }}", found, expected);
  }
  return detail;
}

StructuredError DbError::to_structured() const {
  return make_error(ErrorCode::sqlite, message(), true);
}

}  // namespace wexl
