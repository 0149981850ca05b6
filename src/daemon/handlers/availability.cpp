/*
 * Probes a target by running a fixed script over SSH or over the target's connector command, and
 * turns probe or remote-step failures into a HostAvailability. commit_host_availability writes an
 * availability, the optional idempotent answer and the event log row in one BEGIN IMMEDIATE
 * transaction under the database lock. It rolls back on each failure and publishes only after
 * COMMIT. The mark_ helpers are autocommit writes through write_mark, which emits an event only
 * when a row actually changed.
 */
#include "daemon/handlers/availability.h"

#include <fmt/format.h>

#include "daemon/handlers/targets.h"
#include "daemon/state/state.h"
#include "daemon/store/idempotency.h"
#include "proto/text.h"
#include "ssh/connector.h"

namespace wexl {
namespace {

constexpr std::string_view kProbeScript = "printf OK";

// The first line that is not blank, trimmed.
std::string first_non_blank_line(std::string_view text) {
  // The loop stops at a last line that has no newline, so "\n  \r\nhost down\n" yields "host
  // down".
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = text::trim(line);
    if (!trimmed.empty()) return std::string(trimmed);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

// At most `limit` characters (code points) of `text`.
std::string cut_chars(const std::string& text, size_t limit) {
  size_t i = 0;
  // i advances one character per step, so with limit 160 the cut ends after the 160th character or
  // at the end of the text.
  for (size_t count = 0; i < text.size() && count < limit; ++count) (void)text::next_char(text, i);
  return text.substr(0, i);
}

StructuredError removed_error(const TargetSummary& target) {
  return make_error(ErrorCode::not_found,
                    fmt::format("target '{}' was removed", text::excerpt(target.display_name)),
                    false);
}

// Autocommit write of one availability, logged and published when a row changed.
void write_mark(DaemonState& state, const TargetSummary& target,
                const HostAvailability& availability) {
  auto db = state.lock_db();
  auto updated = db->update_target_availability(target.id, availability);
  // Nothing is emitted when the write failed or found no row for the target.
  if (!updated || !*updated) return;
  state.emit_event(*db, DaemonEvent(**updated));
}

void rollback(DaemonDb& db) { (void)sqlite::exec(db.connection(), "ROLLBACK"); }

}  // namespace

HostAvailability availability_from_probe_error(const SshError& error) {
  // An expired SSO login keeps its profile so the availability can name it; every other error
  // becomes Unreachable.
  if (auto* sso = error.as<SshError::SsoExpired>()) {
    return host_availability::SsoExpired{sso->profile};
  }
  std::string candidate;
  if (auto* lost = error.as<SshError::Disconnected>()) candidate = lost->detail;
  if (auto* failed = error.as<SshError::CommandFailed>()) candidate = failed->detail;
  // The detail of a Disconnected or CommandFailed error is preferred; when it has no non-blank
  // line, the error's own message is used.
  std::string reason = first_non_blank_line(candidate);
  if (reason.empty()) reason = error.message();
  return host_availability::Unreachable{cut_chars(reason, kMaxProbeReasonChars)};
}

HostAvailability probe_host(DaemonState& state, const TargetSummary& target) {
  std::expected<CommandOutput, SshError> ran;
  auto profile = state::aws_profile_of_target(target);
  if (auto* ssh = std::get_if<target_kind::Ssh>(&target.target)) {
    ran = state.ssh().run_remote(ssh->ssh_alias, profile, kProbeScript);
  } else if (auto* command = std::get_if<target_kind::Command>(&target.target)) {
    ran = ssh::transport::run_command_remote(command->alias, command->exec_cmd, profile,
                                             kProbeScript);
  } else {
    // A local target needs no probe and counts as available.
    return host_availability::Available{};
  }
  if (!ran) return availability_from_probe_error(ran.error());
  return host_availability::Available{};
}

std::expected<ResponseData, StructuredError> commit_host_availability(
    DaemonState& state, std::string_view scope, const std::optional<IdempotencyKey>& key,
    const TargetSummary& target, const HostAvailability& availability) {
  auto db = state.lock_db();
  // BEGIN IMMEDIATE takes the write lock up front, so the update, the stored answer and the event
  // row commit together or not at all.
  if (auto begun = sqlite::exec(db->connection(), "BEGIN IMMEDIATE"); !begun) {
    return std::unexpected(DbError(begun.error()).to_structured());
  }
  auto updated = db->update_target_availability(target.id, availability);
  if (!updated) {
    rollback(*db);
    return std::unexpected(updated.error().to_structured());
  }
  // An empty optional means no row had this target id, which is reported as not_found.
  if (!*updated) {
    rollback(*db);
    return std::unexpected(removed_error(target));
  }
  ResponseData answer = response_data::Target{**updated};
  // The answer is stored under the scope and key inside the same transaction.
  if (key) {
    if (auto stored = idempotency::commit_idempotent(*db, scope, *key, target.id.str(), answer);
        !stored) {
      rollback(*db);
      return std::unexpected(stored.error().to_structured());
    }
  }
  DaemonEvent event(**updated);
  auto seq = db->append_event(event);
  if (!seq) {
    rollback(*db);
    return std::unexpected(seq.error().to_structured());
  }
  if (auto committed = sqlite::exec(db->connection(), "COMMIT"); !committed) {
    // A failed COMMIT is rolled back so the connection is not left inside the transaction.
    rollback(*db);
    return std::unexpected(DbError(committed.error()).to_structured());
  }
  // A checkpoint is attempted only when the database flagged one, and its result is ignored.
  if (db->take_checkpoint_flag()) (void)db->passive_checkpoint();
  // Publishing after COMMIT means subscribers only see events that are in the log, tagged with the
  // sequence number append_event gave.
  state.publish_event(EventFrame{*seq, std::move(event)});
  return answer;
}

void mark_target_available(DaemonState& state, const TargetSummary& target) {
  // An already available target needs no write, so repeated successful steps do not take the
  // database lock.
  if (std::holds_alternative<host_availability::Available>(target.availability)) return;
  write_mark(state, target, host_availability::Available{});
}

void mark_availability_from_error(DaemonState& state, const TargetSummary& target,
                                  const SshError& error) {
  // Only Disconnected and SsoExpired change availability; any other error leaves the stored value
  // as it was.
  if (auto* lost = error.as<SshError::Disconnected>()) {
    write_mark(state, target, host_availability::Unreachable{lost->detail});
  } else if (auto* sso = error.as<SshError::SsoExpired>()) {
    write_mark(state, target, host_availability::SsoExpired{sso->profile});
  }
}

}  // namespace wexl
