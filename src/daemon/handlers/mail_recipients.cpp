/*
 * Turns the text a user names sessions by into sessions. find_session tries an exact id, then an
 * exact title, then a title matched ignoring ASCII case, and refuses a title that more than one
 * session shares. resolve_recipients checks the keywords all, folder, parent and children before
 * any lookup; any other selector names one session through find_session. A keyword that matches no
 * session answers not_found.
 */
#include "daemon/handlers/mail_recipients.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "proto/text.h"

namespace wexl::state {
namespace {

using Sessions = std::vector<SessionSummary>;
using Recipients = std::expected<Sessions, StructuredError>;

bool is_exited(const SessionSummary& s) {
  return std::holds_alternative<session_lifecycle::Exited>(s.lifecycle);
}

// Keeps the sessions' order, so ambiguity lists and recipient lists follow the input order.
Sessions matching(const Sessions& sessions,
                  const std::function<bool(const SessionSummary&)>& keep) {
  Sessions out;
  std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(out), keep);
  return out;
}

// Lists every matching id, comma-separated, so the caller can pick one.
StructuredError ambiguous(std::string_view selector, const Sessions& matches) {
  std::string ids;
  for (const auto& s : matches) {
    if (!ids.empty()) ids += ", ";
    ids += s.id.str();
  }
  return make_error(ErrorCode::invalid_argument,
                    fmt::format("session title '{}' is ambiguous ({}); pass an explicit ses_* ID",
                                text::excerpt(selector), ids),
                    false);
}

// An empty match becomes not_found quoting the selector; otherwise the matches pass through.
Recipients none_matched(std::string_view selector, Sessions found) {
  if (!found.empty()) return found;
  return std::unexpected(
      make_error(ErrorCode::not_found,
                 fmt::format("no recipient session matched '{}'", text::excerpt(selector)), false));
}

// Same folder, or the same place on the same target; never the sender itself nor an ended
// session. Sessions in one place are peers even when they were filed in different folders.
bool is_folder_peer(const SessionSummary& q, const SessionSummary& sender) {
  if (is_exited(q) || q.id == sender.id) return false;
  // The folder test needs both folder ids present, so two sessions without folders are peers only
  // by place.
  if (q.folder_id && sender.folder_id && *q.folder_id == *sender.folder_id) return true;
  return q.target_id == sender.target_id && q.cwd == sender.cwd;
}

}  // namespace

std::expected<SessionSummary, StructuredError> find_session(const Sessions& sessions,
                                                            std::string_view selector) {
  // An exact id match wins before any title is considered.
  for (const auto& s : sessions) {
    if (s.id.str() == selector) return s;
  }
  using Pass = std::function<bool(const SessionSummary&)>;
  // The case-insensitive pass runs only when the exact pass matched none. For sessions titled
  // "Build" and "build", the selector "build" finds one by exact match, while "BUILD" is
  // ambiguous.
  const Pass title_passes[] = {
      [&](const SessionSummary& s) { return s.title == selector; },
      [&](const SessionSummary& s) { return text::equals_ignoring_ascii_case(s.title, selector); },
  };
  for (const auto& pass : title_passes) {
    Sessions found = matching(sessions, pass);
    if (found.size() == 1) return found.front();
    if (found.size() > 1) return std::unexpected(ambiguous(selector, found));
  }
  return std::unexpected(make_error(
      ErrorCode::not_found, fmt::format("session '{}' not found", text::excerpt(selector)), false));
}

std::expected<SessionId, StructuredError> find_session_id(const Sessions& sessions,
                                                          std::string_view selector) {
  auto found = find_session(sessions, selector);
  if (!found) return std::unexpected(found.error());
  return found->id;
}

Recipients resolve_recipients(const Sessions& sessions, std::string_view selector,
                              const std::optional<SessionId>& from, const SessionSummary* sender) {
  // Keywords are tested before lookup, so a session titled "all" (or any other keyword) is
  // reachable only by its id. Without from, every live session is a recipient.
  if (selector == "all") {
    return none_matched(selector, matching(sessions, [&](const SessionSummary& s) {
                          return !is_exited(s) && !(from && s.id == *from);
                        }));
  }
  if (selector == "folder") {
    if (!sender) {
      return std::unexpected(make_error(ErrorCode::invalid_argument,
                                        "recipient 'folder' requires --from or $WEXL_SESSION_ID",
                                        false));
    }
    return none_matched(selector, matching(sessions, [&](const SessionSummary& s) {
                          return is_folder_peer(s, *sender);
                        }));
  }
  if (selector == "parent") {
    // The parent is matched by id alone, so an exited parent is still returned.
    if (!sender || !sender->parent_session_id) {
      return std::unexpected(
          make_error(ErrorCode::not_found, "sender session has no parent session", false));
    }
    const SessionId& parent = *sender->parent_session_id;
    return none_matched(
        selector, matching(sessions, [&](const SessionSummary& s) { return s.id == parent; }));
  }
  // children keys on from rather than sender. A session without a parent id never matches, and
  // exited children are left out.
  if (selector == "children") {
    if (!from) {
      return std::unexpected(make_error(ErrorCode::invalid_argument,
                                        "recipient 'children' requires --from or $WEXL_SESSION_ID",
                                        false));
    }
    return none_matched(selector, matching(sessions, [&](const SessionSummary& s) {
                          return !is_exited(s) && s.parent_session_id == *from;
                        }));
  }
  // Any other selector yields exactly one session, or find_session's error.
  auto one = find_session(sessions, selector);
  if (!one) return std::unexpected(one.error());
  return Sessions{*std::move(one)};
}

}  // namespace wexl::state
