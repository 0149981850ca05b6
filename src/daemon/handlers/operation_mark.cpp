/*
 * Holds a (scope, key) mark in DaemonState for the life of an OperationMark, so the same keyed
 * operation cannot run twice at once.
 */
#include "daemon/handlers/operation_mark.h"

#include <fmt/format.h>

#include "daemon/state/state.h"

namespace wexl {

OperationMark::OperationMark(DaemonState& state, std::string_view scope,
                             const std::optional<IdempotencyKey>& key)
    : state_(&state), scope_(scope) {
  // If the mark is already taken, key_ stays empty: held() then reports false, and the destructor
  // leaves the other request's mark alone.
  if (key && state.try_mark_launching(scope, key->str())) key_ = key->str();
}

OperationMark::~OperationMark() {
  if (key_) state_->clear_launching(scope_, *key_);
}

StructuredError operation_running(std::string_view scope, const IdempotencyKey& key) {
  return make_error(ErrorCode::in_progress,
                    fmt::format("operation '{}' with idempotency key '{}' is currently in progress",
                                scope, key.str()),
                    true);
}

}  // namespace wexl
