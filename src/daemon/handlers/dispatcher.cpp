// The request dispatcher: one overload of `operate` per operation, chosen by the request's
// variant. There is no fallback overload, so a request type without its handler does not
// compile. The dispatcher alone turns an operation's outcome into the answer frame, and it
// refuses a request whose stored texts are over their bounds before any handler runs.

#include "daemon/handlers/dispatcher.h"

#include <unistd.h>

#include <expected>

#include "daemon/handlers/handlers.h"
#include "daemon/state/state.h"
#include "daemon/store/discovery.h"
#include "proto/request_bounds.h"

namespace wexl {
namespace {

// Loads the workspace snapshot under the database lock and answers with what `keep` takes of it.
template <class Keep>
Outcome from_snapshot(DaemonState& state, Keep keep) {
  auto snapshot = [&] {
    auto db = state.lock_db();
    return db->load_snapshot();
  }();
  if (!snapshot) return std::unexpected(snapshot.error().to_structured());
  return ResponseData(keep(*std::move(snapshot)));
}

Outcome operate(OperationContext&, const request::Ping&) {
  return response_data::Pong{static_cast<uint32_t>(::getpid()), kSchemaVersion};
}

Outcome operate(OperationContext& ctx, const request::Snapshot&) {
  return from_snapshot(*ctx.state,
                       [](WorkspaceSnapshot s) { return response_data::Snapshot{std::move(s)}; });
}

Outcome operate(OperationContext& ctx, const request::AccountList& request) {
  return from_snapshot(*ctx.state, [&](WorkspaceSnapshot s) {
    if (request.kind) {
      std::erase_if(s.accounts, [&](const AccountSummary& a) { return a.kind != *request.kind; });
    }
    return response_data::Accounts{std::move(s.accounts)};
  });
}

Outcome operate(OperationContext& ctx, const request::EnvList&) {
  return from_snapshot(*ctx.state, [](WorkspaceSnapshot s) {
    return response_data::EnvVars{std::move(s.shared_env)};
  });
}

Outcome operate(OperationContext& ctx, const request::FolderList&) {
  return from_snapshot(
      *ctx.state, [](WorkspaceSnapshot s) { return response_data::Folders{std::move(s.folders)}; });
}

Outcome operate(OperationContext& ctx, const request::SessionList&) {
  return from_snapshot(*ctx.state, [](WorkspaceSnapshot s) {
    return response_data::Sessions{std::move(s.sessions)};
  });
}

// A subscription becomes an event stream before dispatch; one that gets here is refused.
Outcome operate(OperationContext&, const request::Subscribe&) {
  return std::unexpected(
      make_error(ErrorCode::invalid_argument, "unexpected subscribe frame", false));
}

}  // namespace

ResponseFrame handle_request(const std::shared_ptr<DaemonState>& state, RequestFrame frame) {
  OperationContext ctx{state, frame.idempotency_key};
  Outcome outcome = [&]() -> Outcome {
    if (auto refused = check_text_bounds(frame.request)) return std::unexpected(*refused);
    return std::visit([&](const auto& request) { return operate(ctx, request); }, frame.request);
  }();

  ResponseFrame answer;
  answer.schema_version = kSchemaVersion;
  answer.request_id = frame.request_id;
  answer.ok = outcome.has_value();
  if (outcome) {
    answer.data = *std::move(outcome);
  } else {
    answer.error = std::move(outcome.error());
  }
  return answer;
}

}  // namespace wexl
