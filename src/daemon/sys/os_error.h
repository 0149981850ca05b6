#pragma once
// An operating-system error of the store's file work (state directory, lock, socket, secrets
// file): the system's error code and the message people see. At the wire it becomes `io`.

#include <string>
#include <system_error>

#include "proto/error.h"

namespace wexl {

struct OsError {
  std::error_code code;
  std::string message;

  bool operator==(const OsError&) const = default;
};

// The error of `errno` value `err`, with the system's own message.
OsError os_error(int err);
// An error of a given kind with a message of our own.
OsError os_error(std::errc kind, std::string message);

StructuredError to_structured(const OsError& error, bool retryable = false);

}  // namespace wexl
