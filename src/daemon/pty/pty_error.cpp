/*
 * Builds PtyError values and turns them into the user-facing text and the structured error sent on
 * the wire; the io form without a message takes its text from the generic error category for
 * `err`.
 */
#include "daemon/pty/pty_error.h"

#include <system_error>

namespace wexl {

PtyError PtyError::io(int err) {
  return PtyError{Kind::io, err, std::generic_category().message(err)};
}

PtyError PtyError::io(int err, std::string message) {
  return PtyError{Kind::io, err, std::move(message)};
}

std::string pty_error_text(const PtyError& error) {
  switch (error.kind) {
    case PtyError::Kind::io:
      return "PTY OS error: " + error.message;
    case PtyError::Kind::closed:
      return "PTY session is closed";
    case PtyError::Kind::queue_full:
      return "PTY input queue is full; retry after a short backoff";
  }
  // Reached only when `kind` holds a value outside the three enumerators; it falls back to the
  // closed text.
  return "PTY session is closed";
}

StructuredError to_structured_error(const PtyError& error) {
  ErrorCode code =
      error.kind == PtyError::Kind::queue_full ? ErrorCode::backpressure : ErrorCode::disconnected;
  return make_error(code, pty_error_text(error), /*retryable=*/true);
}

}  // namespace wexl
