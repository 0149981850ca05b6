#pragma once
// DaemonDb: the daemon's one read-write connection to state.db, with its typed operations on
// targets, accounts, shared variables, folders, sessions, mail and the event log. One thread
// uses it at a time, behind the daemon state's database lock; the handle takes no lock itself.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "daemon/store/db_error.h"
#include "daemon/store/quiet_sessions.h"
#include "daemon/store/sqlite_stmt.h"
#include "proto/ids.h"
#include "proto/model.h"
#include "proto/rpc_event.h"
#include "proto/rpc_response.h"

namespace wexl {

template <class T>
using DbResult = std::expected<T, DbError>;

// The schema version this build reads and writes.
inline constexpr uint32_t kStoreSchemaVersion = 1;

// An answer to record in the idempotency log together with a session.
struct IdempotencyCommit {
  std::string scope;
  IdempotencyKey key;
  ResponseData response;
};

// The most messages one listing of mail, and a snapshot, holds.
inline constexpr size_t kMailListWindow = 200;

// Where a listing of mail goes on: the messages before this place (by creation time, then by
// the order they were stored in) come next. The place holds whether or not a message is still
// stored there.
struct MailCursor {
  int64_t created_at_ms = 0;
  int64_t stored_order = 0;  // the message's rowid
  bool operator==(const MailCursor&) const = default;
};

struct StoredMessage {
  MailMessage message;
  bool changed = false;  // inserted or acknowledged by this call
};

class DaemonDb {
 public:
  // Opens or creates the database, sets its mode to 0600, enables the write-ahead log and
  // brings the schema up to date.
  static DbResult<DaemonDb> open_writer(const std::filesystem::path& path);

  sqlite3* connection() const { return conn_.get(); }
  const std::optional<std::filesystem::path>& secrets_path() const { return secrets_path_; }

  // Snapshot of everything, on this connection; nests inside an open transaction.
  DbResult<WorkspaceSnapshot> load_snapshot();
  // Snapshot read by a separate read-only connection, without any daemon.
  static DbResult<WorkspaceSnapshot> read_cold_snapshot(const std::filesystem::path& db_path);

  // Targets.
  DbResult<void> seed_target(const TargetSummary& target);
  DbResult<void> upsert_target(const TargetSummary& target, bool manual);
  DbResult<void> update_target_config(const TargetSummary& target);
  DbResult<std::optional<TargetSummary>> update_target_availability(
      const HostId& id, const HostAvailability& availability);
  DbResult<void> delete_target(const HostId& id);

  // Accounts.
  DbResult<void> seed_account(const AccountSummary& account);
  DbResult<AccountSummary> upsert_account(const AccountSummary& account);
  DbResult<std::optional<AccountSummary>> configure_account(
      const AccountId& id, const std::optional<std::string>& login_cmd,
      const std::optional<std::string>& auth_env, std::optional<LoginState> login_state);
  DbResult<void> delete_account(const AccountId& id);

  // Shared variables (metadata only; values live in the secrets file).
  DbResult<std::optional<SharedEnvVar>> get_shared_env_var(std::string_view name,
                                                           bool secret_present);
  DbResult<void> upsert_shared_env_var(std::string_view name, EnvSource source, EnvScope scope,
                                       bool enabled);
  DbResult<bool> update_shared_env_var(std::string_view name, std::optional<EnvScope> scope,
                                       std::optional<bool> enabled);
  // Whether a row went away.
  DbResult<bool> delete_shared_env_var(std::string_view name);

  // Folders.
  DbResult<FolderSummary> upsert_folder(const FolderSummary& folder);
  // Takes the folder's sessions out of it (they stay) and deletes it.
  DbResult<void> delete_folder(const FolderId& id);

  // Sessions.
  DbResult<std::optional<SessionSummary>> get_session(const SessionId& id);
  // Kept up to date by every write of a session's attention here; readable without this
  // connection's lock.
  const std::shared_ptr<QuietSessions>& quiet_sessions() const { return quiet_; }
  DbResult<bool> update_session_attention(const SessionId& id, AttentionState attention);
  DbResult<void> update_session_lifecycle(const SessionId& id, const SessionLifecycle& lifecycle);
  // Writes the session, the optional idempotency answer and its session_updated event in one
  // transaction of its own; returns the event's sequence number.
  DbResult<int64_t> commit_session_with_event(const SessionSummary& session,
                                              const std::optional<IdempotencyCommit>& commit);
  DbResult<std::vector<SessionSummary>> mark_orphaned_local_sessions();
  // Deletes the session's inbox and its row and logs session_closed, in one transaction of its
  // own; returns the event's sequence number. The caller runs the checkpoint when it is due.
  DbResult<int64_t> delete_session_with_event(const SessionId& id);

  // Mail.
  DbResult<StoredMessage> insert_message(const MailMessage& message,
                                         const std::optional<std::string>& idempotency_key);
  DbResult<std::optional<StoredMessage>> ack_message(const MessageId& id);
  // Acknowledges each of `ids` that has no acknowledgement yet, all with one time; returns the
  // stored ones in the order named (`changed` when this call acknowledged it). Ids of messages
  // not stored are passed over.
  DbResult<std::vector<StoredMessage>> ack_messages(std::span<const MessageId> ids);
  DbResult<std::vector<MailMessage>> ack_all_messages_for_session(const SessionId& session);
  // The newest `kMailListWindow` messages of the query (before `before`, when given), oldest
  // first; messages of the same millisecond in the order they were stored.
  DbResult<std::vector<MailMessage>> list_messages(
      const std::optional<SessionId>& recipient, bool unacked_only,
      const std::optional<MailCursor>& before = std::nullopt);
  // Where the message stands in the order messages were stored; none when it is not stored.
  DbResult<std::optional<int64_t>> message_stored_order(const MessageId& id);
  DbResult<bool> has_unacked_messages(const SessionId& session);
  DbResult<int64_t> count_unacked_messages(const SessionId& session);

  // Event log: appends the event and returns its sequence number; prunes the log to its
  // window every 256th event.
  DbResult<int64_t> append_event(const DaemonEvent& event);
  // Pages in the write-ahead log and pages moved back into the database.
  DbResult<std::pair<int64_t, int64_t>> passive_checkpoint();
  bool take_checkpoint_flag() { return std::exchange(checkpoint_flag_, false); }

 private:
  DaemonDb(sqlite::Connection conn, std::optional<std::filesystem::path> secrets_path)
      : conn_(std::move(conn)), secrets_path_(std::move(secrets_path)) {}

  sqlite::Connection conn_;
  std::shared_ptr<QuietSessions> quiet_ = std::make_shared<QuietSessions>();
  std::optional<std::filesystem::path> secrets_path_;
  bool checkpoint_flag_ = false;
};

namespace db {
// Milliseconds since the Unix epoch; 0 before it.
int64_t now_unix_ms();
}  // namespace db

// Schema probes; `table` must be one of our own constant table names, never outside input.
DbResult<bool> table_exists(sqlite3* db, std::string_view table);
DbResult<bool> column_exists(sqlite3* db, std::string_view table, std::string_view column);
DbResult<std::vector<std::string>> table_columns(sqlite3* db, std::string_view table);
bool has_target_id_column(const std::vector<std::string>& columns);

// The migration transaction run by every opening of the writer.
DbResult<void> run_migrations(sqlite3* db);

}  // namespace wexl
