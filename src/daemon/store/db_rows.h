#pragma once
// Row readers: one result row of the current-layout queries into one record. Every column is
// read by its declared kind first, then converted in column order; the first failure decides.

#include <optional>
#include <string>
#include <string_view>

#include "daemon/store/db.h"

namespace wexl {

// The column lists of the current-layout queries; the readers expect exactly this order.
inline constexpr std::string_view kTargetColumns =
    "SELECT id, display_name, target_json, compute_account_alias, availability_json, default_cwd ";
inline constexpr std::string_view kAccountColumns =
    "SELECT id, kind, provider, alias, auth_mode, login_state, detail, login_cmd, auth_env ";
inline constexpr std::string_view kFolderColumns = "SELECT id, name, target_id, cwd, sort_order ";
inline constexpr std::string_view kSessionColumns =
    "SELECT id, title, folder_id, parent_session_id, target_id, cwd, "
    "compute_account_alias, model_account_alias, kind_json, "
    "lifecycle_json, attention, tmux_session, created_at_ms ";
inline constexpr std::string_view kMessageColumns =
    "SELECT id, from_session_id, to_session_id, body, created_at_ms, acked_at_ms ";
// The newest kMailListWindow messages matching `where` (a WHERE clause, or empty), oldest first;
// messages of the same millisecond (one send to many recipients) in the order they were stored.
std::string newest_messages_query(std::string_view where);

DbResult<TargetSummary> target_from_row(const sqlite::Statement& row);
DbResult<AccountSummary> account_from_row(const sqlite::Statement& row);
// The older accounts layout: the first seven columns only.
DbResult<AccountSummary> legacy_account_from_row(const sqlite::Statement& row);
DbResult<FolderSummary> folder_from_row(const sqlite::Statement& row);
// The older folders layout: id, name, sort_order.
DbResult<FolderSummary> legacy_folder_from_row(const sqlite::Statement& row);
DbResult<SessionSummary> session_from_row(const sqlite::Statement& row);
DbResult<MailMessage> message_from_row(const sqlite::Statement& row);

// Runs a prepared query to its end, reading every row with `read`.
template <class T, class Reader>
DbResult<std::vector<T>> collect_rows(sqlite::Statement& stmt, Reader read) {
  std::vector<T> out;
  for (;;) {
    auto row = stmt.step();
    if (!row) return std::unexpected(DbError(row.error()));
    if (!*row) return out;
    auto item = read(stmt);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
}

// Runs a prepared query for at most one row.
template <class T, class Reader>
DbResult<std::optional<T>> first_row(sqlite::Statement& stmt, Reader read) {
  auto row = stmt.step();
  if (!row) return std::unexpected(DbError(row.error()));
  if (!*row) return std::optional<T>{};
  auto item = read(stmt);
  if (!item) return std::unexpected(std::move(item.error()));
  return std::optional<T>(std::move(*item));
}

}  // namespace wexl
