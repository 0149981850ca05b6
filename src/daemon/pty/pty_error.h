#pragma once
// The errors of a local pseudo-terminal session and how they reach the wire.

#include <string>

#include "proto/error.h"

namespace wexl {

struct PtyError {
  enum class Kind { io, closed, queue_full };

  Kind kind = Kind::io;
  int os_error = 0;     // the errno of an io error
  std::string message;  // the io error's own text

  // An operating-system error with the system's text for `err`.
  static PtyError io(int err);
  // An operating-system error of kind `err` with a text of our own.
  static PtyError io(int err, std::string message);
  static PtyError closed() { return PtyError{Kind::closed, 0, {}}; }
  static PtyError queue_full() { return PtyError{Kind::queue_full, 0, {}}; }

  bool operator==(const PtyError&) const = default;
};

// "PTY OS error: ...", "PTY session is closed" or the full-queue text.
std::string pty_error_text(const PtyError& error);

// Closed sessions and OS failures become `disconnected`, a full input queue `backpressure`;
// all of them may be retried.
StructuredError to_structured_error(const PtyError& error);

}  // namespace wexl
