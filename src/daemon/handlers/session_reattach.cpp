/*
 * Reattaches a remote session by staging a script for its tmux session and building the attach
 * command's environment. The command is spawned on a new pseudo-terminal whose sink reports to the
 * state. The new handle replaces any older one in the pty map. The session is then marked Running,
 * with an event, and an exit the sink dropped is applied afterwards. Each failure after staging
 * removes the staged script.
 */
#include "daemon/handlers/session_reattach.h"

#include "daemon/handlers/child_command.h"
#include "daemon/handlers/launch_remote.h"
#include "daemon/state/daemon_pty_sink.h"
#include "daemon/state/state.h"

namespace wexl {

std::expected<ResponseData, StructuredError> reattach_remote(
    const std::shared_ptr<DaemonState>& state, const SessionSummary& session,
    const TargetSummary& target, uint16_t cols, uint16_t rows) {
  // Precondition: the session must carry a tmux session name, since it is dereferenced unchecked.
  const std::string& name = *session.tmux_session;
  auto staged = prepare_reattach(*state, target, name);
  if (!staged) return std::unexpected(staged.error());

  ChildInputs inputs{target.target, session.id, state->home(), session.cwd};
  inputs.cols = cols;
  inputs.rows = rows;
  inputs.ssh = &state->ssh();
  inputs.staged_path = *staged;
  auto spec = build_session_environment(inputs);
  if (!spec) {
    remove_staged_script(target, *staged);
    return std::unexpected(spec.error());
  }

  const bool agent = std::holds_alternative<session_kind::Agent>(session.kind);
  uint64_t token = state->next_pty_token();
  auto sink = std::make_shared<DaemonPtySink>(state, agent, true, false);
  auto spawned = PtyHandle::spawn(session.id, token, *spec, false, sink);
  if (!spawned) {
    remove_staged_script(target, *staged);
    return std::unexpected(
        make_error(ErrorCode::disconnected, pty_error_text(spawned.error()), true));
  }
  auto handle = std::make_shared<PtyHandle>(*std::move(spawned));
  std::shared_ptr<PtyHandle> replaced;
  {
    auto ptys = state->lock_ptys();
    auto& slot = (*ptys)[session.id];
    // The old handle is swapped out under the map lock, and its child is reaped only after that
    // lock is released.
    replaced = std::exchange(slot, handle);
  }
  if (replaced) reap_child(replaced->child_slot());
  {
    auto db = state->lock_db();
    // The event is emitted only when the lifecycle update succeeds and the session can be read
    // back.
    if (db->update_session_lifecycle(session.id, session_lifecycle::Running{})) {
      auto again = db->get_session(session.id);
      if (again && *again) state->emit_event(*db, DaemonEvent(**again));
    }
  }
  // An exit reported before the handle was in the map was dropped by the sink.
  std::optional<int32_t> early_exit;
  {
    auto ptys = state->lock_ptys();
    auto live = ptys->find(session.id);
    // The token check applies the early exit only while the map still holds this spawn's handle; a
    // later reattach would have replaced it with a different token.
    if (live != ptys->end() && live->second->token() == token) {
      early_exit = live->second->exit_code();
    }
  }
  if (early_exit) state->apply_session_exit(session.id, true, false, *early_exit);
  // A fresh terminal has no output yet, so the answer carries empty output at offset 0.
  return response_data::SessionOutput{session.id, {}, {}, 0, session.attention};
}

}  // namespace wexl
