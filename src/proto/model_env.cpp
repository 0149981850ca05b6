/*
 * Checks a name proposed for a shared environment variable and defines the variable record's JSON
 * codec. The name is trimmed first. It must then be 1 to 128 bytes long, an ASCII identifier that
 * does not start with a digit, and not one of a fixed list of names that shells, loaders and the
 * system itself set. Each failure is reported as an invalid_argument error whose message says
 * which rule was broken.
 */
#include "proto/model_env.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "proto/text.h"

namespace wexl {
namespace {

// The names are compared exactly and case-sensitively, so "path" passes even though "PATH" is
// reserved. The array's declared size must stay equal to the number of names listed.
constexpr std::array<std::string_view, 20> kReservedNames{"IFS",
                                                          "ENV",
                                                          "PATH",
                                                          "HOME",
                                                          "USER",
                                                          "TERM",
                                                          "SHELL",
                                                          "LOGNAME",
                                                          "BASH_ENV",
                                                          "COLORTERM",
                                                          "WEXL_HOME",
                                                          "LD_PRELOAD",
                                                          "PROMPT_COMMAND",
                                                          "LD_LIBRARY_PATH",
                                                          "WEXL_SESSION_ID",
                                                          "WEXL_PROJECT_CWD",
                                                          "DYLD_LIBRARY_PATH",
                                                          "DYLD_FRAMEWORK_PATH",
                                                          "DYLD_INSERT_LIBRARIES",
                                                          "WEXL_PARENT_SESSION_ID"};

// Only plain ASCII is accepted, with no locale involved, so any byte of 0x80 or above makes a name
// invalid.
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::expected<std::string, StructuredError> validate_env_var_name(std::string_view raw) {
  std::string_view name = text::trim(raw);
  auto fail = [](std::string message) {
    return std::unexpected(make_error(ErrorCode::invalid_argument, std::move(message), false));
  };
  // The length is checked on the trimmed name, in bytes: "  HOME_DIR  " is measured as 8.
  if (name.empty() || name.size() > 128) {
    return fail("environment variable name must be 1..=128 ASCII identifier characters");
  }
  // "9LIVES" fails on its first character and "MY-VAR" on its hyphen. The message quotes only an
  // excerpt of the name.
  if (!is_name_start(name[0]) || !std::all_of(name.begin() + 1, name.end(), is_name_char)) {
    return fail(
        fmt::format("invalid environment variable name '{}': expected [A-Za-z_][A-Za-z0-9_]*",
                    text::excerpt(name)));
  }
  // The reserved list is checked last, on the trimmed name, so " PATH " is rejected as reserved
  // rather than for its spaces.
  if (std::find(kReservedNames.begin(), kReservedNames.end(), name) != kReservedNames.end()) {
    return fail(fmt::format("environment variable '{}' is reserved and cannot be shared", name));
  }
  // The trimmed name is returned, not the raw input, so callers store it without surrounding
  // whitespace.
  return std::string(name);
}

}  // namespace wexl

namespace wexl::json {

WEXL_JSON_DEFINE_CODEC(SharedEnvVar, RecordCodec)

}  // namespace wexl::json
