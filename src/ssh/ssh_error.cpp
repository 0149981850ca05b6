/*
 * Renders each SshError alternative in three forms: a message for people, a debug line naming the
 * alternative and its fields, and the wire's StructuredError with a fixed code and retry flag per
 * alternative. Both text forms dispatch with std::visit over Overloaded lambdas, one per
 * alternative, and to_structured reuses message() for its text. The free functions at the end
 * build the common alternatives.
 */
#include "ssh/ssh_error.h"

#include <fmt/format.h>

#include "proto/text.h"

namespace wexl {
namespace {

// Merges the lambdas' call operators into one visitor, so std::visit picks the one that matches
// the held alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Prints 7 as "Some(7)" and an absent code as "None".
std::string optional_code(const std::optional<int>& code) {
  return code ? fmt::format("Some({})", *code) : std::string("None");
}

// Text in double quotes with backslash escapes, as a debug view writes strings.
std::string quoted(const std::string& s) {
  // Escapes only double quote, backslash and newline: a"b followed by a newline becomes "a\"b\n".
  // Other control bytes are copied as they are.
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string SshError::message() const {
  return std::visit(
      Overloaded{
          [](const SsoExpired& e) {
            // Names (profile, host, path, alias) go through text::excerpt, while detail strings
            // are inserted unchanged.
            return fmt::format("AWS SSO session expired for profile '{}'",
                               text::excerpt(e.profile));
          },
          [](const Disconnected& e) {
            return fmt::format("SSH connection to '{}' failed: {}", text::excerpt(e.host),
                               e.detail);
          },
          [](const CommandFailed& e) {
            return fmt::format("remote command on '{}' failed (exit {}): {}", text::excerpt(e.host),
                               optional_code(e.code), e.detail);
          },
          [](const Io& e) { return fmt::format("local I/O error: {}", e.error.message()); },
          [](const SocketPathTooLong& e) {
            return fmt::format("SSH control socket path exceeds {} bytes: {}", kMaxControlPathBytes,
                               text::excerpt(e.path));
          },
          [](const InvalidControlPath& e) {
            return fmt::format(
                "SSH control socket path contains a quote, backslash, or control character: {}",
                text::excerpt(e.path));
          },
          [](const InvalidAlias& e) {
            return fmt::format(
                "invalid target alias '{}': must be non-empty, must not start with '-', and "
                "cannot contain whitespace or control characters",
                text::excerpt(e.alias));
          },
      },
      value);
}

std::string SshError::debug() const {
  return std::visit(
      Overloaded{
          [](const SsoExpired& e) {
            return fmt::format("SsoExpired {{ profile: {} }}", quoted(e.profile));
          },
          [](const Disconnected& e) {
            return fmt::format("Disconnected {{ host: {}, detail: {} }}", quoted(e.host),
                               quoted(e.detail));
          },
          [](const CommandFailed& e) {
            return fmt::format("CommandFailed {{ host: {}, code: {}, detail: {} }}", quoted(e.host),
                               optional_code(e.code), quoted(e.detail));
          },
          [](const Io& e) {
            // Shows the error's message and its numeric value, which for errno_error is the errno
            // passed in.
            return fmt::format("Io({} (os error {}))", e.error.message(), e.error.value());
          },
          [](const SocketPathTooLong& e) {
            return fmt::format("SocketPathTooLong {{ path: {} }}", quoted(e.path));
          },
          [](const InvalidControlPath& e) {
            return fmt::format("InvalidControlPath {{ path: {} }}", quoted(e.path));
          },
          [](const InvalidAlias& e) {
            return fmt::format("InvalidAlias {{ alias: {} }}", quoted(e.alias));
          },
      },
      value);
}

StructuredError SshError::to_structured() const {
  struct Row {
    ErrorCode code;
    bool retryable;
  };
  // Indexed by the variant's alternatives, in declared order.
  static constexpr Row kRows[] = {
      {ErrorCode::sso_expired, false},
      {ErrorCode::disconnected, true},
      {ErrorCode::io, true},
      {ErrorCode::io, true},
      {ErrorCode::invalid_argument, false},
      {ErrorCode::invalid_argument, false},
      {ErrorCode::invalid_argument, false},
  };
  // Checks only the count. Reordering or inserting alternatives in Value without moving the
  // matching row silently remaps codes; for example, index 2, CommandFailed, maps to io and is
  // retryable.
  static_assert(std::size(kRows) == std::variant_size_v<Value>);
  const Row& row = kRows[value.index()];
  std::optional<std::string> hint;
  // Only SsoExpired gets a hint. For profile dev it reads "Run: wexl account login aws:dev", with
  // the profile passed through text::excerpt first.
  if (auto* sso = as<SsoExpired>())
    hint = fmt::format("Run: wexl account login aws:{}", text::excerpt(sso->profile));
  return make_error(row.code, message(), row.retryable, std::move(hint));
}

SshError command_failed(std::string host, std::optional<int> code, std::string detail) {
  return SshError{SshError::CommandFailed{std::move(host), code, std::move(detail)}};
}

SshError io_error(std::error_code error) { return SshError{SshError::Io{error}}; }

// Wraps errno in system_category so that message() gives the platform's text for it.
SshError errno_error(int err) { return io_error(std::error_code(err, std::system_category())); }

}  // namespace wexl
