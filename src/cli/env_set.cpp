/*
 * Carries out `env set` in this process: it validates the name, reads the value from stdin or from
 * this process's environment, and refuses an empty value. It then connects to the daemon or starts
 * it, sets an RPC timeout, sends one EnvSet request and prints the answer. The value never appears
 * among the command-line arguments.
 */
#include "cli/env_set.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/print.h"
#include "cli/request_plan.h"
#include "cli/runner.h"
#include "client/client.h"
#include "proto/model_env.h"
#include "proto/text.h"
#include "proto/utf8.h"

namespace wexl::cli {
namespace {

// Every io error made here is marked retryable.
StructuredError io_error(std::string message) {
  return make_error(ErrorCode::io, std::move(message), true);
}

// Reads to end of file in 4096-byte chunks and retries on EINTR. UTF-8 is checked on the whole
// text, so a character split across two chunks is accepted.
std::expected<std::string, StructuredError> read_all_stdin() {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error(std::strerror(errno)));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  if (!is_valid_utf8(text)) return std::unexpected(io_error("stream did not contain valid UTF-8"));
  return text;
}

std::expected<std::string, StructuredError> value_from_stdin(const std::string& name) {
  // A terminal on stdin is refused rather than read, and the hint shows piping or --from-env
  // instead.
  if (::isatty(STDIN_FILENO) == 1) {
    return std::unexpected(make_error(
        ErrorCode::invalid_argument,
        fmt::format("refusing to read '{}' from an interactive TTY without --from-env",
                    text::excerpt(name)),
        false,
        fmt::format("Pipe the value via stdin (printf '%s' \"$VAL\" | wexl env set {}) or pass "
                    "--from-env",
                    text::excerpt(name))));
  }
  auto text = read_all_stdin();
  if (!text) return text;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return text;
}

std::expected<std::string, StructuredError> value_from_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable and one that is not valid UTF-8 get the same refusal.
  if (value == nullptr || !is_valid_utf8(value)) {
    return std::unexpected(make_error(
        ErrorCode::invalid_argument,
        fmt::format("environment variable '{}' is not set in this shell", text::excerpt(name)),
        false,
        fmt::format("Export it first or pipe via stdin: printf '%s' \"$VAL\" | wexl env set {}",
                    text::excerpt(name))));
  }
  return std::string(value);
}

}  // namespace

std::expected<int, StructuredError> handle_env_set(const WexlPaths& paths, const EnvSet& command,
                                                   bool json) {
  // From here on the validated name is used, not the raw argument.
  auto name = validate_env_var_name(command.name);
  if (!name) return std::unexpected(name.error());
  auto value = command.from_env ? value_from_env(*name) : value_from_stdin(*name);
  if (!value) return std::unexpected(value.error());
  // The check runs after newline stripping and applies to both sources, so a variable set to "" is
  // refused as well.
  if (value->empty()) {
    return std::unexpected(
        make_error(ErrorCode::invalid_argument,
                   fmt::format("value for '{}' must not be empty", text::excerpt(*name)), false));
  }
  auto client = DaemonClient::connect_or_start(paths);
  if (!client) {
    // A failure to connect or start the daemon is reported as a retryable disconnected error.
    return std::unexpected(make_error(ErrorCode::disconnected, client.error().message, true));
  }
  if (auto timeout = client->set_rpc_timeout(std::chrono::seconds(kRpcTimeoutSeconds)); !timeout) {
    return std::unexpected(make_error(ErrorCode::io, timeout.error().message, true));
  }
  request::EnvSet request{*name, *std::move(value), scope_of(command.scope), true};
  auto answer = client->call(request, command.idempotency_key);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (auto printed = print_response(*answer, json, false); !printed) {
    return std::unexpected(printed.error());
  }
  return 0;
}

}  // namespace wexl::cli
