// Folder rows: a folder is found again by its place, or by its name among placeless ones.

#include "daemon/store/db.h"
#include "daemon/store/db_internal.h"
#include "daemon/store/db_rows.h"

namespace wexl {

// When a row already matches, it is returned as stored, and the passed id and sort_order are
// discarded; only when nothing matches is the passed folder inserted and returned as given.
DbResult<FolderSummary> DaemonDb::upsert_folder(const FolderSummary& folder) {
  {
    // A folder counts as placed only when it has both a target and a cwd; otherwise it is matched
    // by name among rows that have neither.
    bool placed = folder.target_id && folder.cwd;
    std::string sql =
        std::string(kFolderColumns) +
        (placed ? "FROM folders WHERE target_id = ?1 AND cwd = ?2 LIMIT 1"
                : "FROM folders WHERE target_id IS NULL AND cwd IS NULL AND name = ?1 LIMIT 1");
    DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), sql));
    if (placed) {
      DB_TRY(stmt.bind(1, folder.target_id->str()));
      DB_TRY(stmt.bind(2, *folder.cwd));
    } else {
      DB_TRY(stmt.bind(1, folder.name));
    }
    // first_row reads through folder_from_row, whose column order is fixed by kFolderColumns.
    DB_LET(found, first_row<FolderSummary>(stmt, folder_from_row));
    if (found) return std::move(*found);
  }
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(),
                                          "INSERT INTO folders (id, name, target_id, cwd, "
                                          "sort_order) VALUES (?1, ?2, ?3, ?4, ?5)"));
  DB_TRY(stmt.bind(1, folder.id.str()));
  DB_TRY(stmt.bind(2, folder.name));
  if (folder.target_id) {
    DB_TRY(stmt.bind(3, folder.target_id->str()));
  } else {
    DB_TRY(stmt.bind_null(3));
  }
  DB_TRY(stmt.bind(4, folder.cwd));
  DB_TRY(stmt.bind(5, folder.sort_order));
  DB_TRY(stmt.run());
  return folder;
}

// Sessions are detached first, so no session keeps a folder_id that names a row that no longer
// exists.
DbResult<void> DaemonDb::delete_folder(const FolderId& id) {
  {
    DB_LET(stmt, sqlite::Statement::prepare(
                     conn_.get(), "UPDATE sessions SET folder_id = NULL WHERE folder_id = ?1"));
    DB_TRY(stmt.bind(1, id.str()));
    DB_TRY(stmt.run());
  }
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), "DELETE FROM folders WHERE id = ?1"));
  DB_TRY(stmt.bind(1, id.str()));
  DB_TRY(stmt.run());
  return {};
}

}  // namespace wexl
