#pragma once
// The idempotency log: a mutating request repeated with the same key gets its first answer
// again instead of a second change, and a key reused for a different request is refused.
// Answers are stored as the compact JSON text of the response the first attempt returned.

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "daemon/store/db.h"
#include "proto/error.h"
#include "proto/ids.h"

namespace wexl {

namespace idempotency_begin {
// Already committed: answer with the stored response and change nothing.
struct Replay {
  ResponseData response;
  bool operator==(const Replay&) const = default;
};
// No row existed; a pending one now does, holding the caller's provisional identifier.
struct Fresh {
  std::string resource_id;
  bool operator==(const Fresh&) const = default;
};
// A row for the same request exists without an answer; the identifier it recorded.
struct Pending {
  std::string resource_id;
  bool operator==(const Pending&) const = default;
};
}  // namespace idempotency_begin
using IdempotencyBegin =
    std::variant<idempotency_begin::Replay, idempotency_begin::Fresh, idempotency_begin::Pending>;

namespace idempotency {

std::expected<IdempotencyBegin, StructuredError> begin_idempotent(
    DaemonDb& db, std::string_view scope, const IdempotencyKey& key, std::string_view request_hash,
    std::string_view provisional_resource_id);

DbResult<void> commit_idempotent(DaemonDb& db, std::string_view scope, const IdempotencyKey& key,
                                 std::string_view resource_id, const ResponseData& response);

// Removes a pending row; a committed one stays.
DbResult<void> abort_pending_idempotent(DaemonDb& db, std::string_view scope,
                                        const IdempotencyKey& key);

}  // namespace idempotency
}  // namespace wexl
