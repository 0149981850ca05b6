// Shared-variable rows: metadata only, the values live in the secrets file.

#include <cstdlib>

#include "daemon/store/db.h"
#include "daemon/store/db_internal.h"
#include "proto/json_codec.h"

namespace wexl {

// Reads one row by its primary key, so at most one row matches, and an unknown name gives an empty
// optional rather than an error. secret_present is taken from the caller as given and is used only
// when the source is not host_env.
DbResult<std::optional<SharedEnvVar>> DaemonDb::get_shared_env_var(std::string_view name,
                                                                   bool secret_present) {
  DB_LET(stmt, sqlite::Statement::prepare(
                   conn_.get(),
                   "SELECT name, source, scope, enabled FROM shared_env_vars WHERE name = ?1"));
  DB_TRY(stmt.bind(1, name));
  DB_LET(row, stmt.step());
  if (!row) return std::optional<SharedEnvVar>{};
  DB_LET(stored_name, stmt.text(0));
  DB_LET(source, stmt.text(1));
  DB_LET(scope, stmt.text(2));
  DB_LET(enabled, stmt.integer(3));
  SharedEnvVar var;
  var.name = std::move(stored_name);
  // source and scope are stored as JSON text; a value that no longer decodes fails the whole read
  // with a json DbError.
  DB_LET(source_value, json::from_json<EnvSource>(source));
  var.source = source_value;
  DB_LET(scope_value, json::from_json<EnvScope>(scope));
  var.scope = scope_value;
  var.enabled = enabled != 0;
  // A host_env variable counts as present only when the daemon's own environment has it set and
  // non-empty, so NAME unset and NAME= both give false.
  if (var.source == EnvSource::host_env) {
    const char* value = std::getenv(var.name.c_str());
    var.value_present = value != nullptr && value[0] != '\0';
  } else {
    var.value_present = secret_present;
  }
  return std::optional<SharedEnvVar>(std::move(var));
}

// An existing row keeps its name and is overwritten in every other column, including a fresh
// updated_at_ms; enabled is stored as 1 or 0.
DbResult<void> DaemonDb::upsert_shared_env_var(std::string_view name, EnvSource source,
                                               EnvScope scope, bool enabled) {
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), R"sql(
    INSERT INTO shared_env_vars (name, source, scope, enabled, updated_at_ms)
    VALUES (?1, ?2, ?3, ?4, ?5)
    ON CONFLICT(name) DO UPDATE SET
      source = excluded.source,
      scope = excluded.scope,
      enabled = excluded.enabled,
      updated_at_ms = excluded.updated_at_ms)sql"));
  DB_TRY(stmt.bind(1, name));
  DB_TRY(stmt.bind(2, json::to_json(source)));
  DB_TRY(stmt.bind(3, json::to_json(scope)));
  DB_TRY(stmt.bind(4, int64_t{enabled ? 1 : 0}));
  DB_TRY(stmt.bind(5, db::now_unix_ms()));
  DB_TRY(stmt.run());
  return {};
}

// Returns false without writing when the name is unknown. Arguments left empty keep their stored
// values: with scope empty and enabled=false, the stored scope text is written back unchanged
// along with 0. The source cannot be changed here.
DbResult<bool> DaemonDb::update_shared_env_var(std::string_view name, std::optional<EnvScope> scope,
                                               std::optional<bool> enabled) {
  std::string scope_text;
  int64_t enabled_value = 0;
  {
    DB_LET(stmt, sqlite::Statement::prepare(
                     conn_.get(), "SELECT scope, enabled FROM shared_env_vars WHERE name = ?1"));
    DB_TRY(stmt.bind(1, name));
    DB_LET(row, stmt.step());
    if (!row) return false;
    DB_LET(stored_scope, stmt.text(0));
    DB_LET(stored_enabled, stmt.integer(1));
    scope_text = scope ? json::to_json(*scope) : std::move(stored_scope);
    enabled_value = enabled ? (*enabled ? 1 : 0) : stored_enabled;
  }
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(),
                                          "UPDATE shared_env_vars SET scope = ?2, enabled = ?3, "
                                          "updated_at_ms = ?4 WHERE name = ?1"));
  DB_TRY(stmt.bind(1, name));
  DB_TRY(stmt.bind(2, scope_text));
  DB_TRY(stmt.bind(3, enabled_value));
  DB_TRY(stmt.bind(4, db::now_unix_ms()));
  DB_TRY(stmt.run());
  return true;
}

DbResult<bool> DaemonDb::delete_shared_env_var(std::string_view name) {
  DB_LET(stmt,
         sqlite::Statement::prepare(conn_.get(), "DELETE FROM shared_env_vars WHERE name = ?1"));
  DB_TRY(stmt.bind(1, name));
  DB_TRY(stmt.run());
  // sqlite3_changes counts the rows changed by this connection's last statement, so false means no
  // row had that name.
  return sqlite3_changes(conn_.get()) > 0;
}

}  // namespace wexl
