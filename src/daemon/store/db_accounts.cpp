// Account rows: seeding from discovery, the user's additions and their login settings.

#include "daemon/store/db.h"
#include "daemon/store/db_internal.h"
#include "daemon/store/db_rows.h"
#include "proto/json_codec.h"
#include "proto/text.h"

namespace wexl {

namespace {

// Binds the nine columns that both inserts share, ?1 to ?9. Enum fields are stored as their JSON
// encoding, so SQL compares them against that text, as ?10 does in seed_account.
DbResult<void> bind_account(sqlite::Statement& stmt, const AccountSummary& account) {
  DB_TRY(stmt.bind(1, account.id.str()));
  DB_TRY(stmt.bind(2, json::to_json(account.kind)));
  DB_TRY(stmt.bind(3, json::to_json(account.provider)));
  DB_TRY(stmt.bind(4, account.alias));
  DB_TRY(stmt.bind(5, json::to_json(account.auth_mode)));
  DB_TRY(stmt.bind(6, json::to_json(account.login_state)));
  DB_TRY(stmt.bind(7, account.detail));
  DB_TRY(stmt.bind(8, account.login_cmd));
  DB_TRY(stmt.bind(9, account.auth_env));
  return {};
}

// Trimmed of Unicode white space; a blank text means none.
std::optional<std::string> trimmed_or_none(const std::string& text) {
  std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

DbResult<std::optional<AccountSummary>> account_where(sqlite3* db, const char* where,
                                                      std::string_view value) {
  // The where clause is appended to the column list, so callers pass only constant SQL and the
  // value goes through ?1. first_row gives none when nothing matches.
  DB_LET(stmt, sqlite::Statement::prepare(db, std::string(kAccountColumns) + where));
  DB_TRY(stmt.bind(1, value));
  return first_row<AccountSummary>(stmt, account_from_row);
}

}  // namespace

DbResult<void> DaemonDb::seed_account(const AccountSummary& account) {
  // Conflicts are resolved on alias, not id, so a rediscovered account keeps its stored id,
  // login_cmd and auth_env. An unknown state from discovery never overwrites a stored one: a
  // stored logged_in stays when discovery reports unknown. detail changes only when the new one is
  // not NULL.
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), R"sql(
    INSERT INTO accounts (id, kind, provider, alias, auth_mode, login_state, detail, login_cmd, auth_env)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
    ON CONFLICT(alias) DO UPDATE SET
      login_state = CASE WHEN excluded.login_state = ?10 THEN accounts.login_state ELSE excluded.login_state END,
      detail = COALESCE(excluded.detail, accounts.detail))sql"));
  DB_TRY(bind_account(stmt, account));
  // ?10 is the JSON text of unknown, which the CASE compares with the incoming login_state.
  DB_TRY(stmt.bind(10, json::to_json(LoginState::unknown)));
  DB_TRY(stmt.run());
  return {};
}

DbResult<AccountSummary> DaemonDb::upsert_account(const AccountSummary& account) {
  {
    // Unlike seeding, the caller's login_state always replaces the stored one. detail, login_cmd
    // and auth_env keep their stored values when the new ones are NULL.
    DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), R"sql(
      INSERT INTO accounts (id, kind, provider, alias, auth_mode, login_state, detail, login_cmd, auth_env)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
      ON CONFLICT(alias) DO UPDATE SET
        login_state = excluded.login_state,
        detail = COALESCE(excluded.detail, accounts.detail),
        login_cmd = COALESCE(excluded.login_cmd, accounts.login_cmd),
        auth_env = COALESCE(excluded.auth_env, accounts.auth_env))sql"));
    DB_TRY(bind_account(stmt, account));
    DB_TRY(stmt.run());
  }
  // The row is read back by alias because, on a conflict, the stored id is kept rather than
  // account.id.
  DB_LET(stored, account_where(conn_.get(), "FROM accounts WHERE alias = ?1", account.alias));
  if (!stored) {
    return std::unexpected(DbError(sqlite::SqliteError{SQLITE_ERROR, "Query returned no rows"}));
  }
  return std::move(*stored);
}

DbResult<std::optional<AccountSummary>> DaemonDb::configure_account(
    const AccountId& id, const std::optional<std::string>& login_cmd,
    const std::optional<std::string>& auth_env, std::optional<LoginState> login_state) {
  DB_LET(stored, account_where(conn_.get(), "FROM accounts WHERE id = ?1", id.str()));
  // An unknown id is not an error: the caller gets an empty optional and nothing is written.
  if (!stored) return std::optional<AccountSummary>{};
  AccountSummary account = std::move(*stored);
  // A given but blank text clears the setting, so "  " for login_cmd sets it to none. An absent
  // optional leaves the stored value.
  if (login_cmd) account.login_cmd = trimmed_or_none(*login_cmd);
  if (auth_env) account.auth_env = trimmed_or_none(*auth_env);
  if (login_state) account.login_state = *login_state;
  // All three columns are rewritten from the merged struct, so the unchanged ones are written back
  // with their stored values.
  DB_LET(stmt,
         sqlite::Statement::prepare(
             conn_.get(),
             "UPDATE accounts SET login_cmd = ?2, auth_env = ?3, login_state = ?4 WHERE id = ?1"));
  DB_TRY(stmt.bind(1, account.id.str()));
  DB_TRY(stmt.bind(2, account.login_cmd));
  DB_TRY(stmt.bind(3, account.auth_env));
  DB_TRY(stmt.bind(4, json::to_json(account.login_state)));
  DB_TRY(stmt.run());
  return std::optional<AccountSummary>(std::move(account));
}

DbResult<void> DaemonDb::delete_account(const AccountId& id) {
  // Deleting an id that is not stored succeeds and changes nothing.
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), "DELETE FROM accounts WHERE id = ?1"));
  DB_TRY(stmt.bind(1, id.str()));
  DB_TRY(stmt.run());
  return {};
}

}  // namespace wexl
