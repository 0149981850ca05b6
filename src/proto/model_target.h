/*
 * Defines the target and host-availability types together with their JSON bindings. TargetKind and
 * HostAvailability are internally tagged variants keyed by "kind" and "state", so an SSH target
 * encodes as {"kind":"ssh","ssh_alias":...} and a failed probe as
 * {"state":"unreachable","reason":...}. The texts of the Ssh, Command and TargetSummary records go
 * through bounded codecs: names and hostnames by kMaxNameBytes, commands by kMaxCommandBytes, the
 * default cwd by kMaxPathBytes. SessionSummary is only forward-declared, so this header does not
 * include the session model.
 */
#pragma once
// A target is where sessions run: this machine, an SSH host, or a connector target driven
// through commands. How it is reached (TargetKind) and whether it was last found reachable
// (HostAvailability) are also stored by the daemon as their compact JSON texts.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "proto/ids.h"
#include "proto/json_enum.h"
#include "proto/text_bounds.h"

namespace wexl {

namespace target_kind {
// Has no fields; transport_summary reports it as a direct PTY on this machine.
struct Local {
  bool operator==(const Local&) const = default;
};
// transport_summary prints ssh_alias after "ssh", and the hostname in parentheses when it is set;
// ssh_badge checks both fields.
struct Ssh {
  std::string ssh_alias;
  std::optional<std::string> hostname;
  bool operator==(const Ssh&) const = default;
};
// In the presets, exec_cmd starts a non-interactive /bin/sh that reads its script from stdin, and
// attach_cmd opens an interactive terminal. provision_cmd starts the container or VM and
// teardown_cmd stops it, and both are absent for Kubernetes.
struct Command {
  std::string alias;
  std::string exec_cmd;
  std::string attach_cmd;
  std::optional<std::string> provision_cmd;
  std::optional<std::string> teardown_cmd;
  bool operator==(const Command&) const = default;
};
}  // namespace target_kind
using TargetKind = std::variant<target_kind::Local, target_kind::Ssh, target_kind::Command>;

namespace host_availability {
// The first alternative, so a default-constructed HostAvailability is Unknown.
struct Unknown {
  bool operator==(const Unknown&) const = default;
};
struct Available {
  bool operator==(const Available&) const = default;
};
struct Unreachable {
  std::string reason;
  bool operator==(const Unreachable&) const = default;
};
struct SsoExpired {
  std::string profile;
  bool operator==(const SsoExpired&) const = default;
};
}  // namespace host_availability
using HostAvailability =
    std::variant<host_availability::Unknown, host_availability::Available,
                 host_availability::Unreachable, host_availability::SsoExpired>;

// A compute_account_alias starting with "aws:" or "plim:" overrides the badge that kind_badge
// would derive from the target.
struct TargetSummary {
  HostId id;
  std::string display_name;
  TargetKind target;
  std::optional<std::string> compute_account_alias;
  HostAvailability availability;
  std::optional<std::string> default_cwd;
  bool operator==(const TargetSummary&) const = default;
};

// A forward declaration is enough here because the function only takes the vector by reference.
struct SessionSummary;
// Whether any of `sessions` runs on `target`.
bool sessions_on_target(const std::vector<SessionSummary>& sessions, const HostId& target);

}  // namespace wexl

namespace wexl::json {

template <>
struct RecordInfo<target_kind::Ssh> {
  using R = target_kind::Ssh;
  static constexpr std::string_view expecting = "struct variant TargetKind::Ssh";
  static constexpr std::array fields{
      field<&R::ssh_alias, CutTextCodec<kMaxNameBytes>>("ssh_alias"),
      field<&R::hostname, CutOptionalTextCodec<kMaxNameBytes>>("hostname", Presence::optional,
                                                               Omit::when_none),
  };
};
template <>
struct RecordInfo<target_kind::Command> {
  using R = target_kind::Command;
  static constexpr std::string_view expecting = "struct variant TargetKind::Command";
  static constexpr std::array fields{
      field<&R::alias, CutTextCodec<kMaxNameBytes>>("alias"),
      field<&R::exec_cmd, CutTextCodec<kMaxCommandBytes>>("exec_cmd"),
      field<&R::attach_cmd, CutTextCodec<kMaxCommandBytes>>("attach_cmd"),
      field<&R::provision_cmd, CutOptionalTextCodec<kMaxCommandBytes>>(
          "provision_cmd", Presence::defaulted, Omit::when_none),
      field<&R::teardown_cmd, CutOptionalTextCodec<kMaxCommandBytes>>(
          "teardown_cmd", Presence::defaulted, Omit::when_none),
  };
};
template <>
struct TaggedInfo<TargetKind> {
  static constexpr std::string_view tag = "kind";
  static constexpr std::string_view expecting = "internally tagged enum TargetKind";
  // These tag values follow the order of TargetKind's alternatives: Local, Ssh, Command.
  static constexpr std::array<std::string_view, 3> variants{"local", "ssh", "command"};
};
WEXL_JSON_EXTERN_CODEC(TargetKind);

template <>
struct RecordInfo<host_availability::Unreachable> {
  static constexpr std::string_view expecting = "struct variant HostAvailability::Unreachable";
  // The reason text has no byte-bounded codec, unlike the texts of the kind and summary records.
  static constexpr std::array fields{field<&host_availability::Unreachable::reason>("reason")};
};
template <>
struct RecordInfo<host_availability::SsoExpired> {
  static constexpr std::string_view expecting = "struct variant HostAvailability::SsoExpired";
  static constexpr std::array fields{field<&host_availability::SsoExpired::profile>("profile")};
};
template <>
struct TaggedInfo<HostAvailability> {
  static constexpr std::string_view tag = "state";
  static constexpr std::string_view expecting = "internally tagged enum HostAvailability";
  static constexpr std::array<std::string_view, 4> variants{"unknown", "available", "unreachable",
                                                            "sso_expired"};
};
WEXL_JSON_EXTERN_CODEC(HostAvailability);

template <>
struct RecordInfo<TargetSummary> {
  using R = TargetSummary;
  static constexpr std::string_view expecting = "struct TargetSummary";
  static constexpr std::array fields{
      field<&R::id>("id"),
      field<&R::display_name, CutTextCodec<kMaxNameBytes>>("display_name"),
      field<&R::target>("target"),
      field<&R::compute_account_alias, CutOptionalTextCodec<kMaxNameBytes>>(
          "compute_account_alias", Presence::optional, Omit::when_none),
      field<&R::availability>("availability"),
      field<&R::default_cwd, CutOptionalTextCodec<kMaxPathBytes>>("default_cwd", Presence::optional,
                                                                  Omit::when_none),
  };
};
WEXL_JSON_EXTERN_CODEC(TargetSummary);

}  // namespace wexl::json
