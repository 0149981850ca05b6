#pragma once
// Background request tasks: how every controller operation that needs the daemon's answer runs
// without the UI thread ever waiting. The operation copies its inputs on the UI thread (and makes
// the idempotency key once per user action, so that retries reuse it); the call runs on the
// background executor; the answer is applied on the UI thread through a weak handle, and is
// dropped without a word when the view is gone.

#include <expected>
#include <optional>
#include <utility>

#include "proto/ids.h"
#include "proto/rpc_request.h"
#include "proto/rpc_response.h"
#include "ui/app/ui_rpc_client.h"
#include "ui/kit/entity.h"

namespace wexl::ui {

using CallResult = std::expected<ResponseData, StructuredError>;

// A fresh key for a request that creates, changes, starts, stops or removes something; made
// once per user action.
inline IdempotencyKey fresh_request_key() { return IdempotencyKey::generate(); }

// Sends `request` in the background and applies `apply(view, context, CallResult)` on the UI
// thread if the view still lives.
template <typename T, typename Apply>
void spawn_request(App& app, WeakEntity<T> view, UiRpcClient client, Request request,
                   std::optional<IdempotencyKey> key, Apply apply) {
  run_in_background_then(
      app, std::move(view),
      [client = std::move(client), request = std::move(request), key = std::move(key)] {
        return client.call(request, key);
      },
      std::move(apply));
}

// A job that makes several calls, one after the other, with the client it is given; its result
// is applied like that of a single request.
template <typename T, typename Job, typename Apply>
void spawn_request_job(App& app, WeakEntity<T> view, UiRpcClient client, Job job, Apply apply) {
  run_in_background_then(
      app, std::move(view),
      [client = std::move(client), job = std::move(job)]() mutable { return job(client); },
      std::move(apply));
}

// Sends `request` in the background and forgets the answer.
inline void spawn_request_detached(App& app, UiRpcClient client, Request request,
                                   std::optional<IdempotencyKey> key = std::nullopt) {
  app.background().spawn([client = std::move(client), request = std::move(request),
                          key = std::move(key)] { (void)client.call(request, key); });
}

}  // namespace wexl::ui
