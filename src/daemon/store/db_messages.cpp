// Mail rows: one stored message per recipient, de-duplicated by the sender's retry key.

#include "daemon/store/db.h"
#include "daemon/store/db_internal.h"
#include "daemon/store/db_rows.h"

namespace wexl {

// The inner query picks the newest kMailListWindow rows, newest first, with rowid breaking ties
// inside one millisecond; the outer query flips them back to oldest first. With a window of 2 and
// messages at 1, 2 and 3 ms, the inner query picks 3 then 2, and the caller sees 2 then 3.
// row_order carries rowid out of the subquery for the outer sort and is not returned.
std::string newest_messages_query(std::string_view where) {
  std::string sql = std::string(kMessageColumns) + "FROM (" + std::string(kMessageColumns) +
                    ", rowid AS row_order FROM messages ";
  sql += where;
  sql += " ORDER BY created_at_ms DESC, rowid DESC LIMIT " + std::to_string(kMailListWindow) +
         ") ORDER BY created_at_ms ASC, row_order ASC";
  return sql;
}

// With a key, a message already stored for the same sender, recipient and key is returned flagged
// false and nothing is written; otherwise the given message is inserted and returned flagged true.
DbResult<StoredMessage> DaemonDb::insert_message(
    const MailMessage& message, const std::optional<std::string>& idempotency_key) {
  // A message without a sender is matched as the empty string, the same COALESCE that the unique
  // dedup index uses.
  std::string sender = message.from_session_id ? message.from_session_id->str() : std::string();
  if (idempotency_key) {
    DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), std::string(kMessageColumns) + R"sql(
      FROM messages
      WHERE COALESCE(from_session_id, '') = ?1
      AND to_session_id = ?2
      AND idempotency_key = ?3
      LIMIT 1)sql"));
    DB_TRY(stmt.bind(1, sender));
    DB_TRY(stmt.bind(2, message.to_session_id.str()));
    DB_TRY(stmt.bind(3, *idempotency_key));
    DB_LET(found, first_row<MailMessage>(stmt, message_from_row));
    if (found) return StoredMessage{std::move(*found), false};
  }
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), R"sql(
    INSERT INTO messages (
      id, from_session_id, to_session_id, idempotency_key, body, created_at_ms, acked_at_ms
    ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))sql"));
  DB_TRY(stmt.bind(1, message.id.str()));
  if (message.from_session_id) {
    DB_TRY(stmt.bind(2, sender));
  } else {
    DB_TRY(stmt.bind_null(2));
  }
  DB_TRY(stmt.bind(3, message.to_session_id.str()));
  DB_TRY(stmt.bind(4, idempotency_key));
  DB_TRY(stmt.bind(5, message.body));
  DB_TRY(stmt.bind(6, message.created_at_ms));
  if (message.acked_at_ms) {
    DB_TRY(stmt.bind(7, *message.acked_at_ms));
  } else {
    DB_TRY(stmt.bind_null(7));
  }
  DB_TRY(stmt.run());
  return StoredMessage{message, true};
}

DbResult<std::optional<StoredMessage>> DaemonDb::ack_message(const MessageId& id) {
  DB_LET(acked, ack_messages(std::span(&id, 1)));
  if (acked.empty()) return std::optional<StoredMessage>{};
  return std::optional<StoredMessage>(std::move(acked.front()));
}

// Both statements are prepared once and reset for each id, and the ack time is bound once, so
// every message acked in one call gets the same millisecond. Unknown ids are skipped, and an id
// that was already acked is still returned, flagged false.
DbResult<std::vector<StoredMessage>> DaemonDb::ack_messages(std::span<const MessageId> ids) {
  sqlite3* db = conn_.get();
  DB_LET(update,
         sqlite::Statement::prepare(
             db, "UPDATE messages SET acked_at_ms = ?2 WHERE id = ?1 AND acked_at_ms IS NULL"));
  DB_LET(select, sqlite::Statement::prepare(
                     db, std::string(kMessageColumns) + "FROM messages WHERE id = ?1"));
  DB_TRY(update.bind(2, db::now_unix_ms()));
  std::vector<StoredMessage> acked;
  acked.reserve(ids.size());
  for (const MessageId& id : ids) {
    update.reset();
    DB_TRY(update.bind(1, id.str()));
    DB_TRY(update.run());
    // This is read before the SELECT runs, so the count belongs to this UPDATE.
    bool changed = sqlite3_changes(db) > 0;
    select.reset();
    DB_TRY(select.bind(1, id.str()));
    DB_LET(found, first_row<MailMessage>(select, message_from_row));
    if (found) acked.push_back(StoredMessage{*std::move(found), changed});
  }
  return acked;
}

// The returned list comes from list_messages, so it holds at most kMailListWindow messages; the
// UPDATE is bounded only by the recipient. Each returned message carries the same now that was
// written.
DbResult<std::vector<MailMessage>> DaemonDb::ack_all_messages_for_session(
    const SessionId& session) {
  DB_LET(listed, list_messages(session, true));
  if (listed.empty()) return listed;
  int64_t now = db::now_unix_ms();
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), R"sql(
    UPDATE messages SET acked_at_ms = ?2
    WHERE to_session_id = ?1 AND acked_at_ms IS NULL)sql"));
  DB_TRY(stmt.bind(1, session.str()));
  DB_TRY(stmt.bind(2, now));
  DB_TRY(stmt.run());
  for (auto& message : listed) message.acked_at_ms = now;
  return listed;
}

DbResult<std::vector<MailMessage>> DaemonDb::list_messages(
    const std::optional<SessionId>& recipient, bool unacked_only,
    const std::optional<MailCursor>& before) {
  // The placeholder numbers are fixed, so a missing recipient leaves ?1 unused rather than
  // renumbering the rest.
  std::vector<std::string_view> conditions;
  if (recipient) conditions.push_back("to_session_id = ?1");
  if (unacked_only) conditions.push_back("acked_at_ms IS NULL");
  if (before) {
    // Keeps rows strictly older in (created_at_ms, rowid) order: before = {100, 7} keeps rows at
    // 99 ms and rows at 100 ms with rowid 6 or less.
    conditions.push_back(
        "(created_at_ms < ?2 OR (created_at_ms = ?2 AND "
        "rowid < ?3))");
  }
  std::string where;
  for (std::string_view condition : conditions) {
    where += where.empty() ? "WHERE " : " AND ";
    where += condition;
  }
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), newest_messages_query(where)));
  if (recipient) DB_TRY(stmt.bind(1, recipient->str()));
  if (before) {
    DB_TRY(stmt.bind(2, before->created_at_ms));
    DB_TRY(stmt.bind(3, before->stored_order));
  }
  return collect_rows<MailMessage>(stmt, message_from_row);
}

DbResult<std::optional<int64_t>> DaemonDb::message_stored_order(const MessageId& id) {
  DB_LET(stmt, sqlite::Statement::prepare(conn_.get(), "SELECT rowid FROM messages WHERE id = ?1"));
  DB_TRY(stmt.bind(1, id.str()));
  DB_LET(row, stmt.step());
  if (!row) return std::optional<int64_t>{};
  DB_LET(order, stmt.integer(0));
  return std::optional<int64_t>(order);
}

DbResult<int64_t> DaemonDb::count_unacked_messages(const SessionId& session) {
  DB_LET(stmt,
         sqlite::Statement::prepare(
             conn_.get(),
             "SELECT COUNT(*) FROM messages WHERE to_session_id = ?1 AND acked_at_ms IS NULL"));
  DB_TRY(stmt.bind(1, session.str()));
  DB_LET(row, stmt.step());
  // COUNT(*) always yields one row, so this return is only a fallback.
  if (!row) return 0;
  DB_LET(count, stmt.integer(0));
  return count;
}

DbResult<bool> DaemonDb::has_unacked_messages(const SessionId& session) {
  DB_LET(count, count_unacked_messages(session));
  return count > 0;
}

}  // namespace wexl
