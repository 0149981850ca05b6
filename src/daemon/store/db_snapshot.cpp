/*
 * Builds a WorkspaceSnapshot from a SQLite connection: load_snapshot_rows reads the event
 * sequence, targets, accounts, folders, sessions, newest mail, shared variables and detected names
 * in that order, and each DB_LET returns the first error instead of a partial snapshot. Two entry
 * points share it. DaemonDb::load_snapshot wraps it in a savepoint on the daemon's own connection.
 * read_cold_snapshot opens the file read-only, checks the schema version and reads inside a
 * deferred transaction. The account and folder loaders probe columns so older table layouts still
 * load. The set of names present in the secrets file is read once and shared by the account and
 * shared-variable loaders.
 */
#include "daemon/store/db_snapshot.h"

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>

#include "daemon/store/db_internal.h"
#include "daemon/store/db_rows.h"
#include "daemon/store/env_store.h"
#include "proto/mail_budget.h"

namespace wexl {

namespace {

// Unset and set-but-empty are treated alike; a value must be at least one byte long to count.
bool env_non_empty(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr && value[0] != '\0';
}

// Any prepare error or failing row read comes back as the error, never as a shortened list.
template <class T, class Reader>
DbResult<std::vector<T>> query_all(sqlite3* db, const std::string& sql, Reader read) {
  DB_LET(stmt, sqlite::Statement::prepare(db, sql));
  return collect_rows<T>(stmt, read);
}

// The current query needs both login_cmd and auth_env; if either column is missing, the
// seven-column legacy query and reader are used instead.
DbResult<std::vector<AccountSummary>> load_accounts(sqlite3* db,
                                                    const std::set<std::string>& present) {
  DB_LET(has_login_cmd, column_exists(db, "accounts", "login_cmd"));
  bool current = has_login_cmd;
  // The second probe runs only when login_cmd exists, so a missing login_cmd alone settles the
  // legacy path.
  if (current) {
    DB_LET(has_auth_env, column_exists(db, "accounts", "auth_env"));
    current = has_auth_env;
  }
  if (!current) {
    return query_all<AccountSummary>(
        db,
        "SELECT id, kind, provider, alias, auth_mode, login_state, detail "
        "FROM accounts ORDER BY alias ASC",
        legacy_account_from_row);
  }
  DB_LET(accounts, query_all<AccountSummary>(
                       db, std::string(kAccountColumns) + "FROM accounts ORDER BY alias ASC",
                       account_from_row));
  // A key variable that is set counts as a login the account has not recorded itself.
  for (auto& account : accounts) {
    // Only an unknown state is raised, so a recorded state stays as it is. For example, auth_env
    // "OPENAI_API_KEY" with a non-empty value in the secrets file gives logged_in. If the variable
    // is only set to "" in the environment, the account stays unknown.
    if (account.auth_env && account.login_state == LoginState::unknown &&
        (present.contains(*account.auth_env) || env_non_empty(*account.auth_env))) {
      account.login_state = LoginState::logged_in;
    }
  }
  return accounts;
}

DbResult<std::vector<FolderSummary>> load_folders(sqlite3* db) {
  // Both target_id and cwd must exist for the current column list; otherwise only id, name and
  // sort_order are read.
  DB_LET(has_target, column_exists(db, "folders", "target_id"));
  bool current = has_target;
  if (current) {
    DB_LET(has_cwd, column_exists(db, "folders", "cwd"));
    current = has_cwd;
  }
  if (!current) {
    return query_all<FolderSummary>(
        db, "SELECT id, name, sort_order FROM folders ORDER BY sort_order, name",
        legacy_folder_from_row);
  }
  return query_all<FolderSummary>(
      db, std::string(kFolderColumns) + "FROM folders ORDER BY sort_order, name", folder_from_row);
}

DbResult<std::vector<SharedEnvVar>> load_shared_env(sqlite3* db,
                                                    const std::set<std::string>& present) {
  DB_LET(exists, table_exists(db, "shared_env_vars"));
  // A database without this table gives an empty list, not an error.
  if (!exists) return std::vector<SharedEnvVar>{};
  auto read = [&](const sqlite::Statement& row) -> DbResult<SharedEnvVar> {
    DB_LET(name, row.text(0));
    DB_LET(source, row.text(1));
    DB_LET(scope, row.text(2));
    DB_LET(enabled, row.integer(3));
    SharedEnvVar var;
    var.name = std::move(name);
    // Source and scope are stored as JSON text; a value that does not decode fails the whole
    // snapshot load.
    DB_LET(source_value, json::from_json<EnvSource>(source));
    var.source = source_value;
    DB_LET(scope_value, json::from_json<EnvScope>(scope));
    var.scope = scope_value;
    var.enabled = enabled != 0;
    // For keyring_file the secrets file decides presence; any other source looks at the daemon's
    // own environment.
    var.value_present = var.source == EnvSource::keyring_file ? present.contains(var.name)
                                                              : env_non_empty(var.name);
    return var;
  };
  return query_all<SharedEnvVar>(
      db, "SELECT name, source, scope, enabled FROM shared_env_vars ORDER BY name ASC", read);
}

}  // namespace

DbResult<WorkspaceSnapshot> load_snapshot_rows(
    sqlite3* db, const std::optional<std::filesystem::path>& secrets_path) {
  WorkspaceSnapshot snapshot;
  {
    // COALESCE turns an empty events table into 0, so seq is 0 rather than NULL.
    DB_LET(stmt, sqlite::Statement::prepare(db, "SELECT COALESCE(MAX(seq), 0) FROM events"));
    DB_LET(row, stmt.step());
    if (row) {
      DB_LET(seq, stmt.integer(0));
      snapshot.seq = seq;
    }
  }
  // A missing path, unreadable file or malformed JSON gives an empty set, so keyring values read
  // as absent instead of failing the load.
  std::set<std::string> present = env_store::read_secret_presence_readonly(secrets_path);
  // The row with id 'hst_local' sorts first, then the others by display name.
  DB_LET(targets,
         query_all<TargetSummary>(db,
                                  std::string(kTargetColumns) +
                                      "FROM targets ORDER BY CASE WHEN id = 'hst_local' THEN 0 "
                                      "ELSE 1 END, display_name ASC",
                                  target_from_row));
  snapshot.targets = std::move(targets);
  DB_LET(accounts, load_accounts(db, present));
  snapshot.accounts = std::move(accounts);
  DB_LET(folders, load_folders(db));
  snapshot.folders = std::move(folders);
  DB_LET(sessions,
         query_all<SessionSummary>(
             db, std::string(kSessionColumns) + "FROM sessions ORDER BY created_at_ms ASC",
             session_from_row));
  snapshot.sessions = std::move(sessions);
  // The messages table may be absent; has_messages is reused below to skip the mail fitting and
  // counting.
  DB_LET(has_messages, table_exists(db, "messages"));
  if (has_messages) {
    DB_LET(messages, query_all<MailMessage>(db, newest_messages_query(""), message_from_row));
    snapshot.messages = std::move(messages);
  }
  DB_LET(shared_env, load_shared_env(db, present));
  snapshot.shared_env = std::move(shared_env);
  snapshot.detected_env_names = env_store::detect_curated_host_env_names();
  if (has_messages) {
    // The newest mail that fits beside the rest; the window learns how much older mail there is.
    size_t dropped = fit_snapshot_mail(snapshot);
    // Counting runs only when older mail may exist: either fitting dropped messages, or the list
    // filled the window exactly. For example, 500 rows in total with 180 kept gives older_messages
    // 320. The total > kept guard keeps the difference from going negative before the unsigned
    // cast.
    if (dropped > 0 || snapshot.messages.size() == kMailListWindow) {
      DB_LET(stmt, sqlite::Statement::prepare(db, "SELECT COUNT(*) FROM messages"));
      DB_LET(row, stmt.step());
      if (row) {
        DB_LET(total, stmt.integer(0));
        auto kept = static_cast<int64_t>(snapshot.messages.size());
        if (total > kept) snapshot.older_messages = static_cast<uint64_t>(total - kept);
      }
    }
  }
  return snapshot;
}

// All reads run under one savepoint so they see a single state of the database. It is rolled back
// and released afterwards, and the outcome of those two statements does not change the returned
// result. If SAVEPOINT itself fails, nothing is read.
DbResult<WorkspaceSnapshot> DaemonDb::load_snapshot() {
  sqlite3* db = conn_.get();
  DB_TRY(sqlite::exec(db, "SAVEPOINT wexl_snapshot"));
  auto result = load_snapshot_rows(db, secrets_path_);
  (void)sqlite::exec(db, "ROLLBACK TO wexl_snapshot");
  (void)sqlite::exec(db, "RELEASE wexl_snapshot");
  return result;
}

namespace {

DbResult<WorkspaceSnapshot> read_cold(sqlite3* db, const std::filesystem::path& db_path) {
  // query_only refuses writes, and busy_timeout waits up to 500 ms on a lock. BEGIN DEFERRED makes
  // the version check and every list read the same database state.
  DB_TRY(sqlite::exec(db, "PRAGMA query_only = ON; PRAGMA busy_timeout = 500;"));
  DB_TRY(sqlite::exec(db, "BEGIN DEFERRED"));
  {
    DB_LET(stmt, sqlite::Statement::prepare(db, "SELECT version FROM schema_meta WHERE id = 1"));
    DB_LET(row, stmt.step());
    // A database with no schema_meta row skips the check and is read as is.
    if (row) {
      DB_LET(version, stmt.integer(0));
      // Versions outside 0 to UINT32_MAX become a SQLITE_MISMATCH error before the narrowing cast;
      // an in-range version that differs becomes schema_mismatch.
      if (version < 0 || version > static_cast<int64_t>(UINT32_MAX)) {
        return std::unexpected(DbError(sqlite::SqliteError{
            SQLITE_MISMATCH, "schema version out of range for u32: " + std::to_string(version)}));
      }
      if (version != kStoreSchemaVersion) {
        return std::unexpected(
            DbError::schema_mismatch(static_cast<uint32_t>(version), kStoreSchemaVersion));
      }
    }
  }
  std::optional<std::filesystem::path> secrets;
  // The secrets file is looked for beside the database; a bare file name with no directory part
  // gives no path, so no secret counts as present.
  if (db_path.has_parent_path()) secrets = db_path.parent_path() / "secrets.json";
  return load_snapshot_rows(db, secrets);
}

}  // namespace

DbResult<WorkspaceSnapshot> DaemonDb::read_cold_snapshot(const std::filesystem::path& db_path) {
  struct stat st;
  // Any stat failure, not only a missing file, yields an empty snapshot instead of an error, and
  // nothing is opened or created.
  if (::stat(db_path.c_str(), &st) != 0) return WorkspaceSnapshot{};
  DB_LET(conn, sqlite::open(db_path.string(), SQLITE_OPEN_READONLY));
  auto result = read_cold(conn.get(), db_path);
  // read_cold can return early while its transaction is still open, so it is rolled back here
  // whenever the connection is not in autocommit.
  if (!sqlite::in_autocommit(conn.get())) (void)sqlite::exec(conn.get(), "ROLLBACK");
  return result;
}

}  // namespace wexl
