// Mail between sessions: sending (with optional typing into live terminals), listing an inbox
// and acknowledging it. Sending and the acknowledging forms publish their events only after the
// database lock is released.

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "daemon/handlers/handler_util.h"
#include "daemon/handlers/handlers.h"
#include "daemon/handlers/mail_cursor.h"
#include "daemon/handlers/mail_recipients.h"
#include "daemon/state/state.h"
#include "proto/mail_budget.h"
#include "proto/text.h"

namespace wexl {
namespace {

using Body = std::expected<MutationResult, StructuredError>;

constexpr size_t kMaxBodyBytes = 16384;
constexpr std::string_view kUserLabel = "user";

StructuredError db_failure(const DbError& error) { return error.to_structured(); }

// A text selector after trimming; blank counts as none.
std::optional<std::string> selector_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The newest messages of a listing (oldest first) that fit one answer, at least one; when the
// listing went on past them, the answer says where the next page starts: at the place of the
// oldest message listed.
std::expected<response_data::Messages, StructuredError> page_of(DaemonDb& db,
                                                                std::vector<MailMessage> listed) {
  size_t fit = newest_that_fit(listed, kAnswerListBytes);
  if (fit == 0 && !listed.empty()) fit = 1;
  bool more = fit < listed.size() || listed.size() == kMailListWindow;
  listed.erase(listed.begin(), listed.end() - static_cast<ptrdiff_t>(fit));
  response_data::Messages page{std::move(listed), {}};
  if (more && !page.value.empty()) {
    const MailMessage& oldest = page.value.front();
    auto order = db.message_stored_order(oldest.id);
    if (!order) return std::unexpected(db_failure(order.error()));
    if (*order) page.beside.next_cursor = mail_cursor::text_of(oldest.created_at_ms, **order);
  }
  return page;
}

// The place a request's cursor names, none for none.
std::expected<std::optional<MailCursor>, StructuredError> place_of(
    DaemonDb& db, const std::optional<mail_cursor::Parsed>& cursor) {
  if (!cursor) return std::nullopt;
  auto place = mail_cursor::resolve(db, *cursor);
  if (!place) return std::unexpected(place.error());
  return *place;
}

bool is_live(const SessionSummary& s) {
  return std::holds_alternative<session_lifecycle::Starting>(s.lifecycle) ||
         std::holds_alternative<session_lifecycle::Running>(s.lifecycle);
}

// Clears the unread mark of a session whose inbox holds nothing unacknowledged any more; the
// session_updated event joins `events`, logged and published with the caller's transaction.
std::expected<void, StructuredError> refresh_inbox_attention(DaemonDb& db,
                                                             const SessionId& session_id,
                                                             std::vector<DaemonEvent>& events) {
  auto unacked = db.has_unacked_messages(session_id);
  if (!unacked) return std::unexpected(db_failure(unacked.error()));
  if (*unacked) return {};
  auto session = db.get_session(session_id);
  if (!session) return std::unexpected(db_failure(session.error()));
  if (!*session || (*session)->attention != AttentionState::unread_result) return {};
  auto changed = db.update_session_attention(session_id, AttentionState::idle);
  if (!changed) return std::unexpected(db_failure(changed.error()));
  if (!*changed) return {};
  auto reread = db.get_session(session_id);
  if (!reread) return std::unexpected(db_failure(reread.error()));
  if (*reread) events.emplace_back(**reread);
  return {};
}

// Sets the unread mark on a recipient in autocommit and publishes the change at once. Used
// after the send's transaction, when the message could not be typed in; failures are dropped
// because the message itself is already stored.
void mark_unread_now(DaemonState& state, const SessionId& session_id) {
  auto db = state.lock_db();
  auto changed = db->update_session_attention(session_id, AttentionState::unread_result);
  if (!changed || !*changed) return;
  auto session = db->get_session(session_id);
  if (!session || !*session) return;
  state.emit_event(*db, DaemonEvent(**session));
}

// Queues the text as one input chunk on the session's live terminal; false when there is no
// live terminal or it refuses the chunk.
bool type_into_terminal(DaemonState& state, const SessionId& session_id, std::string_view text) {
  auto ptys = state.lock_ptys();
  auto found = ptys->find(session_id);
  if (found == ptys->end()) return false;
  return found->second->write_bytes(std::vector<uint8_t>(text.begin(), text.end())).has_value();
}

// Types the message into one recipient. Only a live session that is not waiting at a prompt
// gets the text: a paste and Enter would answer whatever the agent is asking. A session waiting
// at a prompt keeps its needs_input mark, as it does when mail is not typed; everyone else whose
// terminal cannot take the text gets the unread mark instead.
void inject_one(DaemonState& state, const SessionSummary& recipient, std::string_view label,
                std::string_view body) {
  if (recipient.attention == AttentionState::needs_input) return;
  if (is_live(recipient) &&
      type_into_terminal(state, recipient.id, encode_injected_mail(recipient.kind, label, body))) {
    return;
  }
  mark_unread_now(state, recipient.id);
}

// The named messages, each once, in the order first named.
std::vector<MessageId> distinct(const std::vector<MessageId>& ids) {
  std::vector<MessageId> out;
  out.reserve(ids.size());
  std::unordered_set<std::string_view> seen;
  for (const auto& id : ids) {
    if (seen.insert(id.str()).second) out.push_back(id);
  }
  return out;
}

}  // namespace

Outcome operate(OperationContext& ctx, const request::MailSend& request) {
  std::string body(text::trim(request.body));
  if (body.empty()) return std::unexpected(invalid_argument("message body must not be empty"));
  if (body.size() > kMaxBodyBytes) {
    return std::unexpected(
        invalid_argument(fmt::format("message body exceeds {} byte limit", kMaxBodyBytes)));
  }
  std::string to(text::trim(request.to));
  if (to.empty()) {
    return std::unexpected(invalid_argument("recipient selector (--to) must not be empty"));
  }
  std::string hash = request_hash_array(request.from, to, body, request.inject);
  std::optional<std::string> key;
  if (ctx.idempotency_key) key = ctx.idempotency_key->str();

  DaemonState& state = *ctx.state;
  std::vector<SessionSummary> candidates;
  std::string label(kUserLabel);
  auto outcome = run_mutation(
      state, "mail_send", hash, ctx.idempotency_key,
      [&](DaemonDb& db) -> Body {
        candidates.clear();
        auto snapshot = db.load_snapshot();
        if (!snapshot) return std::unexpected(db_failure(snapshot.error()));
        const auto& sessions = snapshot->sessions;
        const SessionSummary* sender = nullptr;
        // A sender may name no session (one that has closed, say): its message is still stored
        // with that id, and the id text is its label.
        if (request.from) {
          auto it = std::ranges::find(sessions, *request.from, &SessionSummary::id);
          if (it != sessions.end()) {
            sender = &*it;
            label = sender->title;
          } else {
            label = request.from->str();
          }
        }
        auto recipients = state::resolve_recipients(sessions, to, request.from, sender);
        if (!recipients) return std::unexpected(recipients.error());

        int64_t now = db::now_unix_ms();
        MutationResult result;
        std::vector<MailMessage> answer;
        for (const auto& recipient : *recipients) {
          MailMessage message{MessageId::generate(), request.from, recipient.id, body, now,
                              std::nullopt};
          auto stored = db.insert_message(message, key);
          if (!stored) return std::unexpected(db_failure(stored.error()));
          if (stored->changed) {
            result.events.emplace_back(stored->message);
            if (!request.inject && recipient.attention != AttentionState::needs_input) {
              auto changed =
                  db.update_session_attention(recipient.id, AttentionState::unread_result);
              if (!changed) return std::unexpected(db_failure(changed.error()));
              if (*changed) {
                auto reread = db.get_session(recipient.id);
                if (!reread) return std::unexpected(db_failure(reread.error()));
                if (*reread) result.events.emplace_back(**reread);
              }
            }
            candidates.push_back(recipient);
          }
          answer.push_back(std::move(stored->message));
        }
        result.resource_id = answer.front().id.str();
        // A fan-out to many sessions may not fit one answer: it lists the first messages that
        // fit and counts the rest, and a retry with the key replays the same answer.
        response_data::Messages sent{std::move(answer), {}};
        if (uint64_t rest = keep_first_that_fit(sent.value, kAnswerListBytes)) {
          sent.beside.unlisted = rest;
        }
        result.answer = std::move(sent);
        return result;
      },
      PublishEvents::after_unlock);
  if (outcome && request.inject) {
    for (const auto& recipient : candidates) inject_one(state, recipient, label, body);
  }
  return outcome;
}

Outcome operate(OperationContext& ctx, const request::MailList& request) {
  std::optional<std::string> selector = selector_of(request.session);
  auto cursor = mail_cursor::parse(request.cursor);
  if (!cursor) return std::unexpected(cursor.error());
  DaemonState& state = *ctx.state;
  if (!request.ack) {
    auto db = state.lock_db();
    std::optional<SessionId> inbox;
    if (selector) {
      auto snapshot = db->load_snapshot();
      if (!snapshot) return std::unexpected(db_failure(snapshot.error()));
      auto id = state::find_session_id(snapshot->sessions, *selector);
      if (!id) return std::unexpected(id.error());
      inbox = *std::move(id);
    }
    auto before = place_of(*db, *cursor);
    if (!before) return std::unexpected(before.error());
    auto listed = db->list_messages(inbox, request.unacked_only, *before);
    if (!listed) return std::unexpected(db_failure(listed.error()));
    return page_of(*db, *std::move(listed));
  }
  if (!selector) {
    return std::unexpected(
        invalid_argument("acknowledging inbox requires --session or $WEXL_SESSION_ID"));
  }
  return run_mutation(
      state, "", "", std::nullopt,
      [&](DaemonDb& db) -> Body {
        auto snapshot = db.load_snapshot();
        if (!snapshot) return std::unexpected(db_failure(snapshot.error()));
        auto id = state::find_session_id(snapshot->sessions, *selector);
        if (!id) return std::unexpected(id.error());
        auto before = place_of(db, *cursor);
        if (!before) return std::unexpected(before.error());
        auto listed = db.list_messages(*id, request.unacked_only, *before);
        if (!listed) return std::unexpected(db_failure(listed.error()));
        auto paged = page_of(db, *std::move(listed));
        if (!paged) return std::unexpected(paged.error());
        response_data::Messages page = *std::move(paged);
        MutationResult result;
        // Only what the answer lists is acknowledged. A reader that asks for the whole inbox
        // or nothing gets nothing acknowledged when it takes more than this page: it reads the
        // rest and acknowledges what it printed.
        if (request.ack_whole_only && (page.beside.next_cursor || request.cursor)) {
          result.answer = std::move(page);
          return result;
        }
        for (auto& message : page.value) {
          if (message.acked_at_ms) continue;
          auto acked = db.ack_message(message.id);
          if (!acked) return std::unexpected(db_failure(acked.error()));
          if (!*acked) continue;  // gone meanwhile; cannot happen inside the transaction
          message = (*acked)->message;
          if ((*acked)->changed) result.events.emplace_back(message);
        }
        if (auto refreshed = refresh_inbox_attention(db, *id, result.events); !refreshed) {
          return std::unexpected(refreshed.error());
        }
        result.answer = std::move(page);
        return result;
      },
      PublishEvents::after_unlock);
}

Outcome operate(OperationContext& ctx, const request::MailAck& request) {
  std::optional<std::string> selector = selector_of(request.session);
  bool by_list = !request.message_ids.empty();
  if (by_list && request.message_id) {
    return std::unexpected(
        invalid_argument("mail ack takes one message ID or a list of them, not both"));
  }
  if (request.message_ids.size() > request::kMailAckIdsMax) {
    return std::unexpected(invalid_argument(
        fmt::format("mail ack takes at most {} message IDs at once", request::kMailAckIdsMax)));
  }
  if (!request.message_id && !by_list && !selector) {
    return std::unexpected(invalid_argument(std::string(request::kMailAckNamesNothing)));
  }
  return run_mutation(
      *ctx.state, "", "", std::nullopt,
      [&](DaemonDb& db) -> Body {
        std::vector<MailMessage> answer;
        std::vector<MailMessage> changed;
        uint64_t unlisted = 0;
        if (request.message_id) {
          auto acked = db.ack_message(*request.message_id);
          if (!acked) return std::unexpected(db_failure(acked.error()));
          if (!*acked) {
            return std::unexpected(make_error(
                ErrorCode::not_found,
                fmt::format("message '{}' not found", request.message_id->str()), false));
          }
          answer.push_back((*acked)->message);
          if ((*acked)->changed) changed.push_back((*acked)->message);
        } else if (by_list) {
          // What a reader printed: a message gone meanwhile (its session closed) is passed over,
          // since failing would leave the rest unread for nothing.
          auto acked = db.ack_messages(distinct(request.message_ids));
          if (!acked) return std::unexpected(db_failure(acked.error()));
          for (auto& stored : *acked) {
            if (stored.changed) changed.push_back(stored.message);
            answer.push_back(std::move(stored.message));
          }
          size_t fit = newest_that_fit(answer, kAnswerListBytes);
          unlisted = answer.size() - fit;
          answer.erase(answer.begin(), answer.end() - static_cast<ptrdiff_t>(fit));
        } else {
          auto snapshot = db.load_snapshot();
          if (!snapshot) return std::unexpected(db_failure(snapshot.error()));
          auto id = state::find_session_id(snapshot->sessions, *selector);
          if (!id) return std::unexpected(id.error());
          auto total = db.count_unacked_messages(*id);
          if (!total) return std::unexpected(db_failure(total.error()));
          auto acked = db.ack_all_messages_for_session(*id);
          if (!acked) return std::unexpected(db_failure(acked.error()));
          // Acknowledging needs no body: the answer lists the newest of them that fit in it
          // and counts the rest.
          size_t fit = newest_that_fit(*acked, kAnswerListBytes);
          answer.assign(acked->end() - static_cast<ptrdiff_t>(fit), acked->end());
          unlisted = static_cast<uint64_t>(*total) - fit;
          changed = *std::move(acked);
        }
        MutationResult result;
        std::vector<SessionId> recipients;
        for (const auto& message : changed) {
          result.events.emplace_back(message);
          if (std::ranges::find(recipients, message.to_session_id) == recipients.end()) {
            recipients.push_back(message.to_session_id);
          }
        }
        for (const auto& recipient : recipients) {
          if (auto refreshed = refresh_inbox_attention(db, recipient, result.events); !refreshed) {
            return std::unexpected(refreshed.error());
          }
        }
        response_data::Messages listed{std::move(answer), {}};
        if (unlisted > 0) listed.beside.unlisted = unlisted;
        result.answer = std::move(listed);
        return result;
      },
      PublishEvents::after_unlock);
}

}  // namespace wexl
