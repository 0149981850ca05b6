// Target rows: seeding from discovery, the user's additions and changes, availability marks.

#include "daemon/store/db.h"
#include "daemon/store/db_internal.h"
#include "daemon/store/db_rows.h"
#include "proto/json_codec.h"

namespace wexl {

namespace {

// Binds ?1 to ?6 in the column order of the targets table.
DbResult<void> bind_target(sqlite::Statement& stmt, const TargetSummary& target) {
  // The six positions match ?1 to ?6 in every statement below; in update_target_config ?1 is the
  // WHERE id and the rest are SET values.
  DB_TRY(stmt.bind(1, target.id.str()));
  DB_TRY(stmt.bind(2, target.display_name));
  DB_TRY(stmt.bind(3, json::to_stored_json(target.target)));
  DB_TRY(stmt.bind(4, target.compute_account_alias));
  DB_TRY(stmt.bind(5, json::to_json(target.availability)));
  DB_TRY(stmt.bind(6, target.default_cwd));
  return {};
}

}  // namespace

// A new row is marked is_manual 0. On conflict, a manual row keeps its display name and
// target_json is always replaced. The alias and cwd are overwritten only by non-null values.
// availability_json and is_manual are left untouched, so reseeding never clears a manual mark or a
// stored availability.
DbResult<void> DaemonDb::seed_target(const TargetSummary& target) {
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), R"sql(
    INSERT INTO targets (id, display_name, target_json, compute_account_alias, availability_json, default_cwd, is_manual)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)
    ON CONFLICT(id) DO UPDATE SET
      display_name = CASE WHEN targets.is_manual = 1 THEN targets.display_name ELSE excluded.display_name END,
      target_json = excluded.target_json,
      compute_account_alias = COALESCE(excluded.compute_account_alias, targets.compute_account_alias),
      default_cwd = COALESCE(excluded.default_cwd, targets.default_cwd))sql"));
  DB_TRY(bind_target(stmt, target));
  DB_TRY(stmt.run());
  return {};
}

// MAX makes the manual mark sticky: an existing row with is_manual 1 upserted with manual=false
// stays 1. Name, target and availability are always replaced.
DbResult<void> DaemonDb::upsert_target(const TargetSummary& target, bool manual) {
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), R"sql(
    INSERT INTO targets (id, display_name, target_json, compute_account_alias, availability_json, default_cwd, is_manual)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)
    ON CONFLICT(id) DO UPDATE SET
      display_name = excluded.display_name,
      target_json = excluded.target_json,
      compute_account_alias = COALESCE(excluded.compute_account_alias, targets.compute_account_alias),
      availability_json = excluded.availability_json,
      default_cwd = COALESCE(excluded.default_cwd, targets.default_cwd),
      is_manual = MAX(targets.is_manual, excluded.is_manual))sql"));
  DB_TRY(bind_target(stmt, target));
  DB_TRY(stmt.bind(7, int64_t{manual ? 1 : 0}));
  DB_TRY(stmt.run());
  return {};
}

// Unlike the upserts there is no COALESCE, so a null alias or cwd clears the stored one. The row
// becomes manual, and an unknown id updates nothing without an error.
DbResult<void> DaemonDb::update_target_config(const TargetSummary& target) {
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), R"sql(
    UPDATE targets
    SET display_name = ?2,
        target_json = ?3,
        compute_account_alias = ?4,
        availability_json = ?5,
        default_cwd = ?6,
        is_manual = 1
    WHERE id = ?1)sql"));
  DB_TRY(bind_target(stmt, target));
  DB_TRY(stmt.run());
  return {};
}

DbResult<std::optional<TargetSummary>> DaemonDb::update_target_availability(
    const HostId& id, const HostAvailability& availability) {
  {
    DB_LET(stmt, sqlite::Statement::prepare(
                     conn_.get(), "UPDATE targets SET availability_json = ?2 WHERE id = ?1"));
    DB_TRY(stmt.bind(1, id.str()));
    DB_TRY(stmt.bind(2, json::to_json(availability)));
    DB_TRY(stmt.run());
    // sqlite3_changes reports the statement just run, so zero means no row has this id and an
    // empty optional is returned without a reread.
    if (sqlite3_changes(conn_.get()) == 0) return std::optional<TargetSummary>{};
  }
  // The row is read back so the caller gets every column, not only the new availability.
  DB_LET(stmt, sqlite::Statement::prepare(
                   conn_.get(), std::string(kTargetColumns) + "FROM targets WHERE id = ?1"));
  DB_TRY(stmt.bind(1, id.str()));
  return first_row<TargetSummary>(stmt, target_from_row);
}

DbResult<void> DaemonDb::delete_target(const HostId& id) {
  // Deleting an id that has no row still succeeds.
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), "DELETE FROM targets WHERE id = ?1"));
  DB_TRY(stmt.bind(1, id.str()));
  DB_TRY(stmt.run());
  return {};
}

}  // namespace wexl
