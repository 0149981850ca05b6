// Session queries, input, attach and detach, close and attention.

#include <fmt/format.h>

#include <system_error>

#include "daemon/handlers/handler_util.h"
#include "daemon/handlers/handlers.h"
#include "daemon/handlers/launch_remote.h"
#include "daemon/handlers/session_reattach.h"
#include "daemon/handlers/targets.h"
#include "daemon/state/state.h"
#include "proto/answer_budget.h"

namespace wexl {
namespace {

// Session request handlers. The session row and the live PTY handle sit behind two separate locks,
// the database lock and the PTY-map lock; attach takes the map lock while still holding the
// database lock, and close releases the database between its steps. Attention changes are written,
// the row is read back, and that stored row is emitted as an event. Close runs in a fixed order:
// kill the remote tmux session, stop the local PTY, then delete the row and publish SessionClosed
// with the delete's sequence.
constexpr uint64_t kReadTailLimit = 262144;
// Fixed tail size returned when attaching, whatever the client asks for.
constexpr uint64_t kAttachTail = 65536;

// Returns the shared pointer so the handle stays usable after the map lock is released; nullptr
// when the id has no live entry.
std::shared_ptr<PtyHandle> live_pty(DaemonState& state, const SessionId& id) {
  auto ptys = state.lock_ptys();
  auto live = ptys->find(id);
  return live == ptys->end() ? nullptr : live->second;
}

response_data::SessionOutput output_of(const SessionId& id, OutputTail tail,
                                       AttentionState attention) {
  response_data::SessionOutput output{id, {}, std::move(tail.bytes), tail.end_offset, attention};
  // Output made of control bytes takes about nine times its size in an answer: the answer
  // holds the newest bytes that fit, and its end offset says where they end. The text is
  // decoded from the kept bytes alone.
  fit_session_output(output);
  return output;
}

// Takes the session's handle out of the map and hands its child to the reaper. Returns the
// exit code the stopped session reports, none when there was no handle.
std::optional<int32_t> stop_live_pty(DaemonState& state, const SessionId& id) {
  std::shared_ptr<PtyHandle> handle;
  {
    auto ptys = state.lock_ptys();
    auto live = ptys->find(id);
    if (live == ptys->end()) return std::nullopt;
    // The handle is moved out and the entry erased under the lock; reaping below then runs with
    // the map lock released.
    handle = std::move(live->second);
    ptys->erase(live);
  }
  ChildSlot& slot = handle->child_slot();
  reap_child(slot);
  // The handle's own exit code wins; otherwise the code recorded when the child was reaped, read
  // under the slot's mutex, and 137 when neither is set.
  if (auto code = handle->exit_code()) return code;
  std::lock_guard lock(slot.mutex);
  return slot.code_when_reaped.value_or(137);
}

}  // namespace

Outcome operate(OperationContext& ctx, const request::SessionShow& request) {
  auto db = ctx.state->lock_db();
  auto session = db->get_session(request.session_id);
  // The outer failure is a database error; the inner empty optional means the row does not exist,
  // reported as not found.
  if (!session) return std::unexpected(session.error().to_structured());
  if (!*session) return std::unexpected(session_not_found(request.session_id));
  return response_data::Session{**std::move(session)};
}

Outcome operate(OperationContext& ctx, const request::SessionRead& request) {
  DaemonState& state = *ctx.state;
  AttentionState attention;
  {
    auto db = state.lock_db();
    auto session = db->get_session(request.session_id);
    if (!session) return std::unexpected(session.error().to_structured());
    if (!*session) return std::unexpected(session_not_found(request.session_id));
    attention = (*session)->attention;
    // Acknowledging changes only an unread_result mark; the row is read back so the answer reports
    // the stored attention, and the change is emitted.
    if (request.ack && attention == AttentionState::unread_result) {
      if (auto written = db->update_session_attention(request.session_id, AttentionState::idle);
          !written) {
        return std::unexpected(written.error().to_structured());
      }
      auto again = db->get_session(request.session_id);
      if (!again) return std::unexpected(again.error().to_structured());
      if (!*again) return std::unexpected(session_not_found(request.session_id));
      attention = (*again)->attention;
      state.emit_event(*db, DaemonEvent(**again));
    }
  }
  OutputTail tail;
  // A session with no live handle answers with an empty OutputTail instead of an error.
  if (auto handle = live_pty(state, request.session_id)) {
    tail = handle->read_tail(std::min(request.tail_bytes, kReadTailLimit));
  }
  return output_of(request.session_id, std::move(tail), attention);
}

Outcome operate(OperationContext& ctx, const request::SessionWrite& request) {
  DaemonState& state = *ctx.state;
  auto handle = live_pty(state, request.session_id);
  if (!handle) return std::unexpected(session_not_found(request.session_id));
  // The token of the handle being written to is captured before the write and passed to
  // set_attention with the new state.
  uint64_t token = handle->token();
  // An empty write still reaches write_bytes but never clears attention.
  bool wrote_something = !request.bytes.empty();
  if (auto queued = handle->write_bytes(request.bytes); !queued) {
    return std::unexpected(to_structured_error(queued.error()));
  }
  // Input clears a needs_input or unread_result mark. Keystrokes are the hot path: a session
  // known to carry neither is not looked up, so typing never waits for the database lock.
  if (wrote_something && !state.quiet_sessions().contains(request.session_id)) {
    std::optional<AttentionState> stored;
    {
      auto db = state.lock_db();
      if (auto session = db->get_session(request.session_id); session && *session) {
        stored = (*session)->attention;
        // A session whose stored mark input would not clear is added to the quiet set, so later
        // keystrokes skip the database lookup entirely.
        if (!input_clears(*stored)) db->quiet_sessions()->insert(request.session_id);
      }
    }
    if (stored && input_clears(*stored)) {
      // set_attention is called only after the database lock is released.
      state.set_attention(request.session_id, token, AttentionState::idle);
    }
  }
  return response_data::Ack{request.session_id.str()};
}

Outcome operate(OperationContext& ctx, const request::SessionResize& request) {
  auto handle = live_pty(*ctx.state, request.session_id);
  if (!handle) return std::unexpected(session_not_found(request.session_id));
  // A handle whose process has stopped is refused with a disconnected error rather than resized.
  if (handle->stopped()) {
    return std::unexpected(make_error(
        ErrorCode::disconnected,
        fmt::format("session '{}' has no running process", request.session_id.str()), true));
  }
  if (auto resized = handle->resize(request.cols, request.rows); !resized) {
    const PtyError& e = resized.error();
    // When the error carries no message, the OS error number is turned into the system's text for
    // it.
    std::string text = e.message.empty() ? std::system_category().message(e.os_error) : e.message;
    return std::unexpected(make_error(ErrorCode::io, std::move(text), true));
  }
  return response_data::Ack{request.session_id.str()};
}

Outcome operate(OperationContext& ctx, const request::SessionAttach& request) {
  DaemonState& state = *ctx.state;
  SessionSummary session;
  TargetSummary target;
  std::shared_ptr<PtyHandle> handle;
  {
    auto db = state.lock_db();
    auto row = db->get_session(request.session_id);
    if (!row) return std::unexpected(row.error().to_structured());
    if (!*row) return std::unexpected(session_not_found(request.session_id));
    session = **std::move(row);
    auto snapshot = db->load_snapshot();
    if (!snapshot) return std::unexpected(snapshot.error().to_structured());
    auto found = state::find_target(snapshot->targets, session.target_id.str());
    if (!found) {
      return std::unexpected(
          make_error(ErrorCode::not_found,
                     fmt::format("target '{}' not found", session.target_id.str()), false));
    }
    target = *std::move(found);
    // The PTY map is looked up while the database lock is still held.
    handle = live_pty(state, request.session_id);
  }
  // A running process is resized to the client's size (the result is ignored) and its recent
  // output returned.
  if (handle && !handle->stopped()) {
    (void)handle->resize(request.cols, request.rows);
    return output_of(session.id, handle->read_tail(kAttachTail), session.attention);
  }
  // A stopped local process still has buffered output, which is shown; a stopped tmux-backed one
  // falls through to reattaching.
  if (handle && !session.tmux_session) {
    return output_of(session.id, handle->read_tail(kAttachTail), session.attention);
  }
  // No handle and no tmux session leaves nothing to reattach to.
  if (!session.tmux_session) {
    return std::unexpected(make_error(
        ErrorCode::not_found,
        fmt::format("session '{}' has no running process (wexld restarted)", session.id.str()),
        false, fmt::format("Close it: wexl session close {}", session.id.str())));
  }
  // A tmux-backed session on the local host answers with empty output and offset 0 instead of
  // reattaching.
  if (target.id == local_host_id()) {
    return response_data::SessionOutput{session.id, {}, {}, 0, session.attention};
  }
  return reattach_remote(ctx.state, session, target, request.cols, request.rows);
}

Outcome operate(OperationContext& ctx, const request::SessionDetach& request) {
  DaemonState& state = *ctx.state;
  std::optional<std::string> tmux_session;
  {
    auto db = state.lock_db();
    auto session = db->get_session(request.session_id);
    if (!session) return std::unexpected(session.error().to_structured());
    if (!*session) return std::unexpected(session_not_found(request.session_id));
    // Only the tmux name is copied out, so the database lock is released before the PTY is
    // stopped.
    tmux_session = (*session)->tmux_session;
  }
  // Only the local attach command of a remote session is stopped; a local process is the
  // session itself and keeps running.
  if (tmux_session) (void)stop_live_pty(state, request.session_id);
  return response_data::Ack{request.session_id.str()};
}

Outcome operate(OperationContext& ctx, const request::SessionClose& request) {
  DaemonState& state = *ctx.state;
  const SessionId& id = request.session_id;
  std::optional<TargetSummary> remote_target;
  std::optional<std::string> remote_name;
  {
    auto db = state.lock_db();
    auto session = db->get_session(id);
    if (!session) return std::unexpected(session.error().to_structured());
    // A missing row is not refused here; only a row with a tmux session needs its target resolved
    // before anything is stopped.
    if (*session && (*session)->tmux_session) {
      auto snapshot = db->load_snapshot();
      if (!snapshot) return std::unexpected(snapshot.error().to_structured());
      const HostId& target_id = (*session)->target_id;
      auto target = state::find_target(snapshot->targets, target_id.str());
      if (!target) {
        return std::unexpected(make_error(
            ErrorCode::not_found,
            fmt::format("host '{}' for session '{}' is not configured; cannot stop its remote "
                        "tmux session",
                        target_id.str(), id.str()),
            false, "Re-add the host (wexl host add <alias>) and retry the close."));
      }
      remote_target = *std::move(target);
      remote_name = *(*session)->tmux_session;
    }
  }
  // The remote side goes first: a session whose tmux session cannot be killed stays listed.
  if (remote_target) {
    if (auto killed = kill_remote_tmux(state, *remote_target, *remote_name); !killed) {
      return std::unexpected(killed.error().to_structured());
    }
  }

  // Runs for local and remote sessions alike; nullopt when the id had no live handle.
  std::optional<int32_t> stopped_code = stop_live_pty(state, id);

  int64_t seq = 0;
  {
    auto db = state.lock_db();
    auto deleted = db->delete_session_with_event(id);
    if (!deleted) {
      // The process is gone: the row must not go on claiming it runs.
      if (stopped_code &&
          db->update_session_lifecycle(id, session_lifecycle::Exited{*stopped_code})) {
        auto again = db->get_session(id);
        if (again && *again) state.emit_event(*db, DaemonEvent(**again));
      }
      return std::unexpected(deleted.error().to_structured());
    }
    // The delete's sequence number becomes the sequence of the SessionClosed frame.
    seq = *deleted;
    // A pending checkpoint flag is consumed here and a passive checkpoint attempted, its result
    // ignored.
    if (db->take_checkpoint_flag()) (void)db->passive_checkpoint();
  }
  state.publish_event(EventFrame{seq, daemon_event::SessionClosed{id}});
  return response_data::Deleted{id.str()};
}

// Sets any requested attention state, unlike read and write which only lower it; the database lock
// is held for the whole handler.
Outcome operate(OperationContext& ctx, const request::SessionEvent& request) {
  DaemonState& state = *ctx.state;
  auto db = state.lock_db();
  if (auto written = db->update_session_attention(request.session_id, request.attention);
      !written) {
    return std::unexpected(written.error().to_structured());
  }
  auto session = db->get_session(request.session_id);
  if (!session) return std::unexpected(session.error().to_structured());
  if (!*session) return std::unexpected(session_not_found(request.session_id));
  state.emit_event(*db, DaemonEvent(**session));
  return response_data::Session{**std::move(session)};
}

}  // namespace wexl
