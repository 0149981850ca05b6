// Host operations.

#include "daemon/discovery.h"
#include "daemon/handlers.h"
#include "daemon/state.h"
#include "daemon/targets.h"

namespace wexl {

Outcome operate(OperationContext& ctx, const request::HostList&) {
  auto db = ctx.state->lock_db();
  // Hosts added to the SSH configuration since start-up show up; a failed reseed only means the
  // list is as it was.
  (void)discovery::seed_ssh_targets(*db);
  auto snapshot = db->load_snapshot();
  if (!snapshot) return std::unexpected(snapshot.error().to_structured());
  return response_data::Targets{std::move(snapshot->targets)};
}

Outcome operate(OperationContext& ctx, const request::HostShow& request) {
  auto db = ctx.state->lock_db();
  auto snapshot = db->load_snapshot();
  if (!snapshot) return std::unexpected(snapshot.error().to_structured());
  auto target = state::find_target(snapshot->targets, request.selector);
  if (!target) return std::unexpected(target.error());
  return response_data::Target{*std::move(target)};
}

}  // namespace wexl
