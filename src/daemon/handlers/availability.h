#pragma once
// Whether a target can be reached: probing it, and the availability writes that follow a probe,
// a lifecycle hook or any other remote step. Probes and remote steps run without a daemon lock;
// each write takes the database lock only for itself.

#include <expected>
#include <optional>
#include <string_view>

#include "proto/error.h"
#include "proto/ids.h"
#include "proto/model.h"
#include "proto/rpc_response.h"
#include "ssh/ssh_error.h"

namespace wexl {

class DaemonState;

// The longest unreachable reason a probe records, in characters.
inline constexpr size_t kMaxProbeReasonChars = 160;

// Runs "printf OK" on the target; every failure becomes an availability value.
HostAvailability probe_host(DaemonState& state, const TargetSummary& target);
// The availability a failed probe gives.
HostAvailability availability_from_probe_error(const SshError& error);

// Writes `availability` in its own transaction, with the stored answer of the scope and key
// whose row was begun earlier, then logs and publishes target_updated.
std::expected<ResponseData, StructuredError> commit_host_availability(
    DaemonState& state, std::string_view scope, const std::optional<IdempotencyKey>& key,
    const TargetSummary& target, const HostAvailability& availability);

// Side effects of remote steps; failures are dropped.
void mark_target_available(DaemonState& state, const TargetSummary& target);
void mark_availability_from_error(DaemonState& state, const TargetSummary& target,
                                  const SshError& error);

}  // namespace wexl
