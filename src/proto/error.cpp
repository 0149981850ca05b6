/*
 * Maps each ErrorCode to its wire and display names by index, and renders an error as the text
 * people see.
 */
#include "proto/error.h"

namespace wexl {
namespace {

// Indexed by the enum's value, so the order must follow ErrorCode: not_found is 8, giving
// "NotFound".
constexpr std::array<std::string_view, 12> kDisplayNames{
    "SsoExpired",       "Disconnected", "IdempotencyConflict", "InProgress", "LeaseStale",
    "ChecksumMismatch", "UiNotRunning", "InvalidArgument",     "NotFound",   "Io",
    "Sqlite",           "Backpressure"};

}  // namespace

std::string_view error_code_wire_name(ErrorCode code) {
  return kErrorCodeWireNames[static_cast<size_t>(code)];
}

std::string_view error_code_display_name(ErrorCode code) {
  return kDisplayNames[static_cast<size_t>(code)];
}

StructuredError make_error(ErrorCode code, std::string message, bool retryable,
                           std::optional<std::string> hint) {
  return StructuredError{code, std::move(message), retryable, std::move(hint)};
}

// For example, not_found with message "no such session" and hint "run list" gives "[NotFound] no
// such session (hint: run list)".
std::string error_text(const StructuredError& error) {
  std::string out = "[";
  out += error_code_display_name(error.code);
  out += "] ";
  out += error.message;
  if (error.hint) {
    out += " (hint: ";
    out += *error.hint;
    out += ")";
  }
  return out;
}

}  // namespace wexl
