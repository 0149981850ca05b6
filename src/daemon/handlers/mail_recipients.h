#pragma once
// How mail names sessions: a session selector picks one session by id or title; a recipient
// selector of a send also knows the group words "all", "folder", "parent" and "children",
// taken relative to the sender. Both read only the session list they are given.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "proto/error.h"
#include "proto/ids.h"
#include "proto/model_session.h"

namespace wexl::state {

// One session by exact id, else exact title, else title with ASCII case ignored. Several
// matches in a title pass are ambiguous; the error lists their ids.
std::expected<SessionSummary, StructuredError> find_session(
    const std::vector<SessionSummary>& sessions, std::string_view selector);
std::expected<SessionId, StructuredError> find_session_id(
    const std::vector<SessionSummary>& sessions, std::string_view selector);

// The recipients of a send, in list order, each at most once; never empty on success.
// `from` is the sender id as sent, `sender` its session when the list holds one.
std::expected<std::vector<SessionSummary>, StructuredError> resolve_recipients(
    const std::vector<SessionSummary>& sessions, std::string_view selector,
    const std::optional<SessionId>& from, const SessionSummary* sender);

}  // namespace wexl::state
