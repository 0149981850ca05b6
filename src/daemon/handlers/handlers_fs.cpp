// Directory listing on a target, for the folder picker and for scripts choosing a directory.

#include "daemon/handlers/availability.h"
#include "daemon/handlers/handlers.h"
#include "daemon/handlers/targets.h"
#include "daemon/state/state.h"
#include "proto/answer_budget.h"
#include "ssh/fs.h"

namespace wexl {

Outcome operate(OperationContext& ctx, const request::FsList& request) {
  DaemonState& state = *ctx.state;
  TargetSummary target;
  {
    auto db = state.lock_db();
    auto snapshot = db->load_snapshot();
    if (!snapshot) return std::unexpected(snapshot.error().to_structured());
    auto found = state::find_target(snapshot->targets, request.target);
    if (!found) return std::unexpected(found.error());
    target = *std::move(found);
  }
  auto profile = state::aws_profile_of_target(target);
  std::expected<ssh::DirListing, SshError> listing;
  if (auto* ssh = std::get_if<target_kind::Ssh>(&target.target)) {
    listing = ssh::fs::list_remote_dir(state.ssh(), ssh->ssh_alias, profile, request.path);
  } else if (auto* command = std::get_if<target_kind::Command>(&target.target)) {
    listing = ssh::fs::list_command_dir(command->alias, command->exec_cmd, profile, request.path);
  } else {
    listing = ssh::fs::list_local_dir(request.path);
  }
  if (!listing) {
    mark_availability_from_error(state, target, listing.error());
    return std::unexpected(listing.error().to_structured());
  }
  if (target.id != local_host_id()) mark_target_available(state, target);
  // A directory may hold any number of entries: the answer carries the first that fit (folders
  // come first) and counts the rest.
  response_data::DirEntries answer{target.id, std::move(listing->first),
                                   std::move(listing->second)};
  if (uint64_t rest = keep_first_that_fit(answer.entries, kAnswerListBytes)) answer.unlisted = rest;
  return answer;
}

}  // namespace wexl
