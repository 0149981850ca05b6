#include "proto/error.h"

#include <array>

namespace wexl {
namespace {

struct CodeNames {
  std::string_view wire;
  std::string_view display;
};

constexpr std::array<CodeNames, 12> kCodeNames{{
    {"sso_expired", "SsoExpired"},
    {"disconnected", "Disconnected"},
    {"idempotency_conflict", "IdempotencyConflict"},
    {"in_progress", "InProgress"},
    {"lease_stale", "LeaseStale"},
    {"checksum_mismatch", "ChecksumMismatch"},
    {"ui_not_running", "UiNotRunning"},
    {"invalid_argument", "InvalidArgument"},
    {"not_found", "NotFound"},
    {"io", "Io"},
    {"sqlite", "Sqlite"},
    {"backpressure", "Backpressure"},
}};

}  // namespace

std::string_view error_code_wire_name(ErrorCode code) {
  return kCodeNames[static_cast<size_t>(code)].wire;
}

std::string_view error_code_display_name(ErrorCode code) {
  return kCodeNames[static_cast<size_t>(code)].display;
}

StructuredError make_error(ErrorCode code, std::string message, bool retryable,
                           std::optional<std::string> hint) {
  return StructuredError{code, std::move(message), retryable, std::move(hint)};
}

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
