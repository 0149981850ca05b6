#pragma once
// Loading the whole workspace snapshot from a connection, for the daemon's own handle and for
// the read-only cold reader alike.

#include <filesystem>
#include <optional>

#include "daemon/store/db.h"

namespace wexl {

// Reads every list of the snapshot on `db`; `secrets_path` tells which shared values are present.
DbResult<WorkspaceSnapshot> load_snapshot_rows(
    sqlite3* db, const std::optional<std::filesystem::path>& secrets_path);

}  // namespace wexl
