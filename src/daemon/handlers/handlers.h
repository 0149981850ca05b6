/*
 * Declares the handler entry points: each request type gets its own `operate` overload, which
 * takes the shared OperationContext plus the typed request and returns an Outcome, either the
 * answer's ResponseData or a StructuredError. The mutation handlers dereference the context's
 * state and pass it to run_mutation, together with a scope name, a request hash and the context's
 * idempotency key. Read-only handlers such as FsList lock the state's database themselves and
 * ignore the key.
 */
#pragma once
// The request handlers, one overload of `operate` per operation, implemented one file per
// family (handlers_<family>.cpp). The dispatcher picks the overload by the request's variant;
// an operation without one is a compile error there.

#include <expected>
#include <memory>
#include <optional>

#include "proto/error.h"
#include "proto/ids.h"
#include "proto/rpc_request.h"
#include "proto/rpc_response.h"

namespace wexl {

// A forward declaration is enough here because the context only holds a reference to a shared_ptr
// of this type.
class DaemonState;

// Holds what every handler receives besides its request. Both members are references, so a context
// must not outlive the shared_ptr and optional it was built from.
struct OperationContext {
  // The shared daemon state. Mutation handlers pass `*state` to run_mutation, and FsList locks its
  // database directly to find the target.
  const std::shared_ptr<DaemonState>& state;
  // Set only when the client sent an idempotency key. The mutation handlers forward it, unchanged,
  // to run_mutation along with their request hash.
  const std::optional<IdempotencyKey>& idempotency_key;
};

using Outcome = std::expected<ResponseData, StructuredError>;

// Hosts.
Outcome operate(OperationContext& ctx, const request::HostList& request);
Outcome operate(OperationContext& ctx, const request::HostShow& request);
// Normalises and validates the request before taking any lock, then writes the target inside a
// mutation transaction.
Outcome operate(OperationContext& ctx, const request::HostAdd& request);
Outcome operate(OperationContext& ctx, const request::HostConfigure& request);
Outcome operate(OperationContext& ctx, const request::HostProbe& request);
Outcome operate(OperationContext& ctx, const request::HostProvision& request);
Outcome operate(OperationContext& ctx, const request::HostTeardown& request);
Outcome operate(OperationContext& ctx, const request::HostRemove& request);

// Directory listing.
Outcome operate(OperationContext& ctx, const request::FsList& request);

// Accounts.
Outcome operate(OperationContext& ctx, const request::AccountAdd& request);
Outcome operate(OperationContext& ctx, const request::AccountConfigure& request);
Outcome operate(OperationContext& ctx, const request::AccountRemove& request);
Outcome operate(OperationContext& ctx, const request::AccountLoginSession& request);

// Shared environment variables.
Outcome operate(OperationContext& ctx, const request::EnvShare& request);
Outcome operate(OperationContext& ctx, const request::EnvSet& request);
Outcome operate(OperationContext& ctx, const request::EnvUpdate& request);
Outcome operate(OperationContext& ctx, const request::EnvRemove& request);

// Folders.
Outcome operate(OperationContext& ctx, const request::FolderCreate& request);
// Refused while a session launch is still pending in the folder.
Outcome operate(OperationContext& ctx, const request::FolderRemove& request);

// Sessions.
Outcome operate(OperationContext& ctx, const request::AgentNew& request);
Outcome operate(OperationContext& ctx, const request::TermNew& request);
Outcome operate(OperationContext& ctx, const request::SessionShow& request);
Outcome operate(OperationContext& ctx, const request::SessionRead& request);
Outcome operate(OperationContext& ctx, const request::SessionWrite& request);
Outcome operate(OperationContext& ctx, const request::SessionResize& request);
Outcome operate(OperationContext& ctx, const request::SessionAttach& request);
Outcome operate(OperationContext& ctx, const request::SessionDetach& request);
Outcome operate(OperationContext& ctx, const request::SessionClose& request);
Outcome operate(OperationContext& ctx, const request::SessionEvent& request);

// Panes.
Outcome operate(OperationContext& ctx, const request::PaneFocus& request);
Outcome operate(OperationContext& ctx, const request::PaneSplit& request);
Outcome operate(OperationContext& ctx, const request::PaneSettings& request);

// Mail.
Outcome operate(OperationContext& ctx, const request::MailSend& request);
Outcome operate(OperationContext& ctx, const request::MailList& request);
Outcome operate(OperationContext& ctx, const request::MailAck& request);

}  // namespace wexl
