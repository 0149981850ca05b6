/*
 * Looks the host up among the targets and falls back to the local account string whenever no alias
 * or named remote target applies.
 */
#include "ui/app/compute_account.h"

#include <algorithm>

namespace wexl::ui::workspace {

std::string compute_account_for_host(const std::vector<TargetSummary>& targets,
                                     const HostId& host) {
  constexpr const char* kThisMac = "local:this-mac";
  auto it = std::ranges::find_if(targets, [&](const TargetSummary& t) { return t.id == host; });
  if (it == targets.end()) return kThisMac;
  // An alias wins even over the local host's own target entry.
  if (it->compute_account_alias) return *it->compute_account_alias;
  if (it->id == local_host_id()) return kThisMac;
  return "ssh:" + it->display_name;
}

}  // namespace wexl::ui::workspace
