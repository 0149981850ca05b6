#pragma once
// Shared environment variables: names whose values the daemon puts into the sessions it starts.
// The record carries metadata only; a value never travels in it.

#include <expected>
#include <string>
#include <string_view>

#include "proto/error.h"
#include "proto/json_enum.h"

namespace wexl {

enum class EnvSource { host_env, keyring_file };
enum class EnvScope { all_sessions, agents_only, shells_only };

struct SharedEnvVar {
  std::string name;
  EnvSource source = EnvSource::host_env;
  EnvScope scope = EnvScope::all_sessions;
  bool enabled = false;
  bool value_present = false;
  bool operator==(const SharedEnvVar&) const = default;
};

// The name trimmed, or an invalid_argument error: bad length, bad characters, or a name that
// the system itself sets and that must not be overridden.
std::expected<std::string, StructuredError> validate_env_var_name(std::string_view name);

}  // namespace wexl

namespace wexl::json {

template <>
struct EnumInfo<EnvSource> {
  static constexpr std::array<std::string_view, 2> names{"host_env", "keyring_file"};
};
template <>
struct EnumInfo<EnvScope> {
  static constexpr std::array<std::string_view, 3> names{"all_sessions", "agents_only",
                                                         "shells_only"};
};

template <>
struct RecordInfo<SharedEnvVar> {
  using R = SharedEnvVar;
  static constexpr std::string_view expecting = "struct SharedEnvVar";
  static constexpr std::array fields{
      field<&R::name>("name"),
      field<&R::source>("source"),
      field<&R::scope>("scope"),
      field<&R::enabled>("enabled"),
      field<&R::value_present>("value_present"),
  };
};
WEXL_JSON_EXTERN_CODEC(SharedEnvVar);

}  // namespace wexl::json
