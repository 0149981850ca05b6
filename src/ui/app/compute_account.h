#pragma once
// The compute account a new session on a host is billed to, as the launch requests carry it.

#include <string>
#include <vector>

#include "proto/ids.h"
#include "proto/model_target.h"

namespace wexl::ui::workspace {

// The target's own compute account alias; else "local:this-mac" for the local host; else
// "ssh:" and the target's display name (connector targets too); "local:this-mac" for a host
// that is not among the targets.
std::string compute_account_for_host(const std::vector<TargetSummary>& targets, const HostId& host);

}  // namespace wexl::ui::workspace
