#pragma once
// The operation mark: while a launch or a host start or stop with an idempotency key runs, the
// pair (scope, key) is held, and a second request with the same pair answers in_progress at once.

#include <optional>
#include <string>
#include <string_view>

#include "proto/error.h"
#include "proto/ids.h"

namespace wexl {

class DaemonState;

// Holds the mark of (scope, key) for the life of the value; no key, no mark.
class OperationMark {
 public:
  OperationMark(DaemonState& state, std::string_view scope,
                const std::optional<IdempotencyKey>& key);
  OperationMark(const OperationMark&) = delete;
  OperationMark& operator=(const OperationMark&) = delete;
  ~OperationMark();
  // False when a key was given and the same operation with it is already running.
  bool held(const std::optional<IdempotencyKey>& key) const { return !key || key_.has_value(); }

 private:
  DaemonState* state_;
  std::string scope_;
  std::optional<std::string> key_;
};

// in_progress, retryable: "operation '{scope}' with idempotency key '{key}' is currently in
// progress".
StructuredError operation_running(std::string_view scope, const IdempotencyKey& key);

}  // namespace wexl
