/*
 * Converts single result rows into the daemon's records. Private helpers turn the id and JSON
 * parsers' own errors into DbError and let a NULL text column become an empty optional id. Each
 * reader indexes columns by position, so it works only with a query whose select list has the
 * matching order. The legacy readers take the shorter rows of the older accounts and folders
 * layouts and leave the newer fields at their defaults.
 */
#include "daemon/store/db_rows.h"

#include "daemon/store/db_internal.h"
#include "proto/json_codec.h"

namespace wexl {

namespace {

// Text that does not decode as T gives a json DbError; for example, an attention column holding an
// unknown state fails the whole session read.
template <class T>
DbResult<T> parse_json(const std::string& text) {
  auto value = json::from_json<T>(text);
  if (!value) return std::unexpected(DbError(value.error()));
  return *std::move(value);
}

template <class Id>
DbResult<Id> parse_id(const std::string& text) {
  auto id = Id::parse(text);
  if (!id) return std::unexpected(DbError(id.error()));
  return *std::move(id);
}

// A NULL column gives an empty optional without calling Id::parse; text that is present must
// parse, or the read fails.
template <class Id>
DbResult<std::optional<Id>> parse_optional_id(const std::optional<std::string>& text) {
  if (!text) return std::optional<Id>{};
  DB_LET(id, parse_id<Id>(*text));
  return std::optional<Id>(std::move(id));
}

}  // namespace

// Reads the six columns of kTargetColumns; the table's is_manual column is not part of the record.
DbResult<TargetSummary> target_from_row(const sqlite::Statement& row) {
  DB_LET(id, row.text(0));
  DB_LET(display_name, row.text(1));
  DB_LET(target_json, row.text(2));
  DB_LET(alias, row.optional_text(3));
  DB_LET(availability_json, row.text(4));
  DB_LET(default_cwd, row.optional_text(5));
  TargetSummary target;
  DB_LET(host, parse_id<HostId>(id));
  target.id = std::move(host);
  target.display_name = std::move(display_name);
  DB_LET(kind, parse_json<TargetKind>(target_json));
  target.target = std::move(kind);
  target.compute_account_alias = std::move(alias);
  DB_LET(availability, parse_json<HostAvailability>(availability_json));
  target.availability = std::move(availability);
  target.default_cwd = std::move(default_cwd);
  return target;
}

namespace {

// The seven columns that both account layouts share.
DbResult<AccountSummary> account_head(const sqlite::Statement& row) {
  DB_LET(id, row.text(0));
  DB_LET(kind, row.text(1));
  DB_LET(provider, row.text(2));
  DB_LET(alias, row.text(3));
  DB_LET(auth_mode, row.text(4));
  DB_LET(login_state, row.text(5));
  DB_LET(detail, row.optional_text(6));
  AccountSummary account;
  DB_LET(account_id, parse_id<AccountId>(id));
  account.id = std::move(account_id);
  // kind, provider, auth_mode and login_state are JSON-coded enums, while alias and detail are
  // kept as plain text.
  DB_LET(kind_value, parse_json<AccountKind>(kind));
  account.kind = kind_value;
  DB_LET(provider_value, parse_json<AccountProvider>(provider));
  account.provider = provider_value;
  account.alias = std::move(alias);
  DB_LET(auth_value, parse_json<AuthMode>(auth_mode));
  account.auth_mode = auth_value;
  DB_LET(state_value, parse_json<LoginState>(login_state));
  account.login_state = state_value;
  account.detail = std::move(detail);
  return account;
}

}  // namespace

// Columns 7 and 8 are fetched before account_head converts the first seven, so a failed read of
// login_cmd is reported ahead of a bad id.
DbResult<AccountSummary> account_from_row(const sqlite::Statement& row) {
  // Every column is read before any conversion.
  DB_LET(login_cmd, row.optional_text(7));
  DB_LET(auth_env, row.optional_text(8));
  DB_LET(account, account_head(row));
  account.login_cmd = std::move(login_cmd);
  account.auth_env = std::move(auth_env);
  return account;
}

// login_cmd and auth_env stay at their defaults because the older layout lacks those columns.
DbResult<AccountSummary> legacy_account_from_row(const sqlite::Statement& row) {
  return account_head(row);
}

// target_id and cwd may each be NULL, and a NULL target_id becomes an empty optional.
DbResult<FolderSummary> folder_from_row(const sqlite::Statement& row) {
  DB_LET(id, row.text(0));
  DB_LET(name, row.text(1));
  DB_LET(target_id, row.optional_text(2));
  DB_LET(cwd, row.optional_text(3));
  DB_LET(sort_order, row.integer(4));
  FolderSummary folder;
  DB_LET(folder_id, parse_id<FolderId>(id));
  folder.id = std::move(folder_id);
  folder.name = std::move(name);
  DB_LET(target, parse_optional_id<HostId>(target_id));
  folder.target_id = std::move(target);
  folder.cwd = std::move(cwd);
  folder.sort_order = sort_order;
  return folder;
}

// Reads columns 0 to 2 as id, name and sort_order; target_id and cwd are left unset.
DbResult<FolderSummary> legacy_folder_from_row(const sqlite::Statement& row) {
  DB_LET(id, row.text(0));
  DB_LET(name, row.text(1));
  DB_LET(sort_order, row.integer(2));
  FolderSummary folder;
  DB_LET(folder_id, parse_id<FolderId>(id));
  folder.id = std::move(folder_id);
  folder.name = std::move(name);
  folder.sort_order = sort_order;
  return folder;
}

// Reads thirteen columns in kSessionColumns order. folder_id, parent_session_id,
// model_account_alias and tmux_session may be NULL; target_id must parse.
DbResult<SessionSummary> session_from_row(const sqlite::Statement& row) {
  DB_LET(id, row.text(0));
  DB_LET(title, row.text(1));
  DB_LET(folder_id, row.optional_text(2));
  DB_LET(parent_id, row.optional_text(3));
  DB_LET(target_id, row.text(4));
  DB_LET(cwd, row.text(5));
  DB_LET(compute_alias, row.text(6));
  DB_LET(model_alias, row.optional_text(7));
  DB_LET(kind_json, row.text(8));
  DB_LET(lifecycle_json, row.text(9));
  DB_LET(attention, row.text(10));
  DB_LET(tmux_session, row.optional_text(11));
  DB_LET(created_at_ms, row.integer(12));
  SessionSummary session;
  DB_LET(session_id, parse_id<SessionId>(id));
  session.id = std::move(session_id);
  session.title = std::move(title);
  DB_LET(folder, parse_optional_id<FolderId>(folder_id));
  session.folder_id = std::move(folder);
  DB_LET(parent, parse_optional_id<SessionId>(parent_id));
  session.parent_session_id = std::move(parent);
  DB_LET(target, parse_id<HostId>(target_id));
  session.target_id = std::move(target);
  session.cwd = std::move(cwd);
  session.compute_account_alias = std::move(compute_alias);
  session.model_account_alias = std::move(model_alias);
  DB_LET(kind, parse_json<SessionKind>(kind_json));
  session.kind = std::move(kind);
  DB_LET(lifecycle, parse_json<SessionLifecycle>(lifecycle_json));
  session.lifecycle = std::move(lifecycle);
  DB_LET(attention_value, parse_json<AttentionState>(attention));
  session.attention = attention_value;
  session.tmux_session = std::move(tmux_session);
  session.created_at_ms = created_at_ms;
  return session;
}

// A NULL from_session_id gives a message without a sender, and acked_at_ms stays NULL until the
// message is acked.
DbResult<MailMessage> message_from_row(const sqlite::Statement& row) {
  DB_LET(id, row.text(0));
  DB_LET(from, row.optional_text(1));
  DB_LET(to, row.text(2));
  DB_LET(body, row.text(3));
  DB_LET(created_at_ms, row.integer(4));
  DB_LET(acked_at_ms, row.optional_integer(5));
  MailMessage message;
  DB_LET(message_id, parse_id<MessageId>(id));
  message.id = std::move(message_id);
  DB_LET(sender, parse_optional_id<SessionId>(from));
  message.from_session_id = std::move(sender);
  DB_LET(recipient, parse_id<SessionId>(to));
  message.to_session_id = std::move(recipient);
  message.body = std::move(body);
  message.created_at_ms = created_at_ms;
  message.acked_at_ms = acked_at_ms;
  return message;
}

}  // namespace wexl
