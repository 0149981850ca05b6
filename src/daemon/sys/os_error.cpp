/*
 * Builds OsError values from an errno or from a chosen errc kind with its own message, and turns
 * one into an `io` StructuredError that keeps only the message text.
 */
#include "daemon/sys/os_error.h"

namespace wexl {

OsError os_error(int err) {
  std::error_code code(err, std::generic_category());
  return OsError{code, code.message()};
}

OsError os_error(std::errc kind, std::string message) {
  return OsError{std::make_error_code(kind), std::move(message)};
}

StructuredError to_structured(const OsError& error, bool retryable) {
  return make_error(ErrorCode::io, error.message, retryable);
}

}  // namespace wexl
