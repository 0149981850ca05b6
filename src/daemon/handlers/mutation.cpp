/*
 * Runs one mutation under the database lock inside a BEGIN IMMEDIATE transaction. A keyed request
 * first claims its key through begin_idempotent; a replay returns the stored answer and commits,
 * with no body and no events. Otherwise the body runs, its answer is stored against the key, and
 * its events are appended to the log with sequence numbers. Then the transaction commits and the
 * frames are published, either before the lock guard goes or after it. A failure after BEGIN rolls
 * back, and a failure after the body also runs the rollback hook.
 */
#include "daemon/handlers/mutation.h"

#include "daemon/state/state.h"
#include "daemon/store/idempotency.h"
#include "daemon/store/sha256.h"

namespace wexl {
namespace {

// The resource id written when a key is claimed, before the body has produced a resource id of its
// own.
constexpr std::string_view kPendingResource = "pending";

// The result of ROLLBACK is discarded; the caller reports the error that led here instead.
void rollback(DaemonDb& db) { (void)sqlite::exec(db.connection(), "ROLLBACK"); }

StructuredError db_error(const DbError& error) { return error.to_structured(); }

}  // namespace

std::string request_hash_hex_json(std::string_view json_text) { return sha256_hex(json_text); }

std::string request_hash_hex(std::string_view text) {
  // The text is hashed as a JSON string literal, quotes included, so abc hashes the bytes "abc"
  // rather than abc.
  return request_hash_hex_json(json::to_json(std::string(text)));
}

std::string request_hash_hex_pair(std::string_view first, std::string_view second) {
  return request_hash_hex_json(
      json::to_json(std::vector<std::string>{std::string(first), std::string(second)}));
}

std::expected<ResponseData, StructuredError> run_mutation(
    DaemonState& state, std::string_view scope, std::string_view request_hash,
    const std::optional<IdempotencyKey>& key, const MutationBody& body, PublishEvents publish,
    const RollbackHook& after_rollback) {
  std::vector<EventFrame> frames;
  std::expected<ResponseData, StructuredError> answer =
      [&]() -> std::expected<ResponseData, StructuredError> {
    auto db = state.lock_db();
    // IMMEDIATE takes SQLite's write lock at once, so no other writer can commit between the key
    // check and this request's writes.
    if (auto begun = sqlite::exec(db->connection(), "BEGIN IMMEDIATE"); !begun) {
      return std::unexpected(db_error(DbError(begun.error())));
    }
    if (key) {
      auto row = idempotency::begin_idempotent(*db, scope, *key, request_hash, kPendingResource);
      if (!row) {
        rollback(*db);
        return std::unexpected(row.error());
      }
      // A replay only reads, but the transaction is still committed to end it cleanly.
      if (auto* replay = std::get_if<idempotency_begin::Replay>(&*row)) {
        ResponseData stored = replay->response;
        if (auto committed = sqlite::exec(db->connection(), "COMMIT"); !committed) {
          rollback(*db);
          return std::unexpected(db_error(DbError(committed.error())));
        }
        return stored;
      }
    }
    auto result = body(*db);
    // The hook runs only for failures after the body; a failed BEGIN or key claim returns without
    // it.
    auto undo = [&](StructuredError error) -> std::expected<ResponseData, StructuredError> {
      rollback(*db);
      if (after_rollback) after_rollback();
      return std::unexpected(std::move(error));
    };
    if (!result) return undo(result.error());
    if (key) {
      if (auto stored =
              idempotency::commit_idempotent(*db, scope, *key, result->resource_id, result->answer);
          !stored) {
        return undo(db_error(stored.error()));
      }
    }
    // Events get their sequence numbers inside the same transaction, so a rollback discards the
    // stored answer and the events together.
    for (auto& event : result->events) {
      auto seq = db->append_event(event);
      if (!seq) {
        return undo(db_error(seq.error()));
      }
      frames.push_back(EventFrame{*seq, std::move(event)});
    }
    if (auto committed = sqlite::exec(db->connection(), "COMMIT"); !committed) {
      return undo(db_error(DbError(committed.error())));
    }
    // A passive checkpoint runs only when the database has raised its flag; its result does not
    // change the answer.
    if (db->take_checkpoint_flag()) (void)db->passive_checkpoint();
    if (publish == PublishEvents::under_lock) {
      for (auto& frame : frames) state.publish_event(std::move(frame));
      frames.clear();
    }
    return std::move(result->answer);
  }();
  // With after_unlock, any frames left are published here, once the database lock has been
  // released.
  for (auto& frame : frames) state.publish_event(std::move(frame));
  return answer;
}

}  // namespace wexl
