// Pane commands: relayed to the desktop window as unlogged events.

#include <fmt/format.h>

#include "daemon/handlers/handler_util.h"
#include "daemon/handlers/handlers.h"
#include "daemon/state/state.h"

namespace wexl {
namespace {

// Three pane requests (focus, split, settings) are refused unless a desktop window is subscribed,
// and are otherwise published to it as event frames with sequence 0 and acknowledged. Focus also
// counts as reading the session: an unread_result mark is lowered to idle in the database and the
// updated row is emitted before the focus event goes out. Split only checks that a named session
// exists, and settings touches no state.
constexpr std::string_view kUiFramework = "Qt";

std::optional<StructuredError> window_check(DaemonState& state) {
  if (state.has_ui_subscriber()) return std::nullopt;
  return make_error(ErrorCode::ui_not_running,
                    fmt::format("{} desktop window is not running", kUiFramework), false,
                    "Start the desktop app with `wexl` first.");
}

}  // namespace

Outcome operate(OperationContext& ctx, const request::PaneFocus& request) {
  DaemonState& state = *ctx.state;
  // The window check runs before any database work, so a request refused for a missing window
  // changes nothing stored.
  if (auto refused = window_check(state)) return std::unexpected(*refused);
  {
    auto db = state.lock_db();
    auto session = db->get_session(request.session_id);
    if (!session || !*session) return std::unexpected(session_not_found(request.session_id));
    // The attention write's result is ignored; the row is read again so the emitted event carries
    // what was actually stored, not an assumed idle.
    if ((*session)->attention == AttentionState::unread_result) {
      (void)db->update_session_attention(request.session_id, AttentionState::idle);
      auto again = db->get_session(request.session_id);
      if (again && *again) state.emit_event(*db, DaemonEvent(**again));
    }
  }
  // Published after the database lock scope has closed, so the lock is not held while the frame is
  // sent.
  state.publish_event(EventFrame{0, daemon_event::FocusSession{request.session_id}});
  return response_data::Ack{request.session_id.str()};
}

Outcome operate(OperationContext& ctx, const request::PaneSplit& request) {
  DaemonState& state = *ctx.state;
  if (auto refused = window_check(state)) return std::unexpected(*refused);
  if (request.session_id) {
    auto db = state.lock_db();
    auto session = db->get_session(*request.session_id);
    if (!session || !*session) return std::unexpected(session_not_found(*request.session_id));
  }
  state.publish_event(EventFrame{
      0, daemon_event::SplitPane{request.session_id, request.direction, request.spawn_shell}});
  // A split without a session id is acknowledged with the word "active" in place of an id.
  return response_data::Ack{request.session_id ? request.session_id->str() : "active"};
}

Outcome operate(OperationContext& ctx, const request::PaneSettings& request) {
  DaemonState& state = *ctx.state;
  if (auto refused = window_check(state)) return std::unexpected(*refused);
  state.publish_event(EventFrame{0, daemon_event::OpenSettings{request.open, request.tab}});
  return response_data::Ack{"settings"};
}

}  // namespace wexl
