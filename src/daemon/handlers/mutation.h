#pragma once
// The idempotent mutation transaction: every request that creates, configures or removes
// something runs its checks and writes inside one BEGIN IMMEDIATE transaction that also holds
// its stored answer (when the request carries an idempotency key) and its logged events, and
// publishes those events after the commit. A request repeated with the same key gets the first
// answer back and publishes nothing.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/store/db.h"
#include "proto/error.h"
#include "proto/ids.h"
#include "proto/json_codec.h"
#include "proto/rpc_event.h"
#include "proto/rpc_response.h"

namespace wexl {

class DaemonState;

// What an operation's checks and writes produce.
struct MutationResult {
  std::string resource_id;
  ResponseData answer;
  std::vector<DaemonEvent> events;
};

using MutationBody = std::function<std::expected<MutationResult, StructuredError>(DaemonDb&)>;

enum class PublishEvents {
  under_lock,    // the events reach subscribers in the order of their sequence numbers
  after_unlock,  // the database lock is released first (mail)
};

// The request hash: SHA-256, in lower-case hexadecimal, of one JSON string literal, of a JSON
// array of two strings, or of an operation's own parameter record.
std::string request_hash_hex(std::string_view text);
std::string request_hash_hex_pair(std::string_view first, std::string_view second);
std::string request_hash_hex_json(std::string_view json_text);
template <class Record>
std::string request_hash_record(const Record& record) {
  return request_hash_hex_json(json::to_json(record));
}

// Runs after a rollback that follows the body, still under the database lock: for changes the
// body made outside the database (the secrets file) that must be undone with it.
using RollbackHook = std::function<void()>;

std::expected<ResponseData, StructuredError> run_mutation(
    DaemonState& state, std::string_view scope, std::string_view request_hash,
    const std::optional<IdempotencyKey>& key, const MutationBody& body,
    PublishEvents publish = PublishEvents::under_lock, const RollbackHook& after_rollback = {});

}  // namespace wexl
