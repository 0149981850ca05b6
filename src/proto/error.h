#pragma once
// The one error form that crosses every boundary: the daemon's answers, the command line's
// reports and the window's messages all carry a StructuredError.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace wexl {

enum class ErrorCode {
  sso_expired,
  disconnected,
  idempotency_conflict,
  in_progress,
  lease_stale,
  checksum_mismatch,
  ui_not_running,
  invalid_argument,
  not_found,
  io,
  sqlite,
  backpressure,
};

inline constexpr std::array<std::string_view, 12> kErrorCodeWireNames{"sso_expired",
                                                                      "disconnected",
                                                                      "idempotency_conflict",
                                                                      "in_progress",
                                                                      "lease_stale",
                                                                      "checksum_mismatch",
                                                                      "ui_not_running",
                                                                      "invalid_argument",
                                                                      "not_found",
                                                                      "io",
                                                                      "sqlite",
                                                                      "backpressure"};

// Wire name ("not_found") and display name ("NotFound") of a code.
std::string_view error_code_wire_name(ErrorCode code);
std::string_view error_code_display_name(ErrorCode code);

struct StructuredError {
  ErrorCode code = ErrorCode::io;
  std::string message;
  bool retryable = false;
  std::optional<std::string> hint;

  bool operator==(const StructuredError&) const = default;
};

StructuredError make_error(ErrorCode code, std::string message, bool retryable,
                           std::optional<std::string> hint = std::nullopt);

// "[NotFound] message (hint: ...)": how people see an error.
std::string error_text(const StructuredError& error);

}  // namespace wexl
