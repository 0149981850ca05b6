// Session launches.

#include "daemon/handlers/handlers.h"
#include "daemon/handlers/launch.h"
#include "daemon/handlers/launch_login.h"

namespace wexl {

// AgentNew and TermNew both pass through launch_request_of into launch_session, while login
// sessions take launch_login_session; each hands over the idempotency key unchanged.
Outcome operate(OperationContext& ctx, const request::AgentNew& request) {
  return launch_session(ctx.state, ctx.idempotency_key, launch_request_of(request));
}

Outcome operate(OperationContext& ctx, const request::TermNew& request) {
  return launch_session(ctx.state, ctx.idempotency_key, launch_request_of(request));
}

Outcome operate(OperationContext& ctx, const request::AccountLoginSession& request) {
  return launch_login_session(ctx.state, ctx.idempotency_key, request);
}

}  // namespace wexl
