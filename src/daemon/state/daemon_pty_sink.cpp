/*
 * Relays PTY events to the daemon state, but only for the session instance they came from. Each
 * event carries a token, and is_current compares it with the live PTY map's entry under its lock.
 * Output becomes a published output event, attention marks go to the attention worker, and an exit
 * updates the session's lifecycle. On exit, a successful login session also marks its account
 * logged in, and for an "aws:" account it resets that profile's SSO-expired targets to unknown.
 */
#include "daemon/state/daemon_pty_sink.h"

namespace wexl {

// A session absent from the map passes unless `require_registered` is set. A present session
// passes only if its token matches, so events from a replaced instance with an older token are
// dropped.
bool DaemonPtySink::is_current(const SessionId& session_id, uint64_t token,
                               bool require_registered) {
  auto ptys = state_->lock_ptys();
  auto live = ptys->find(session_id);
  if (live == ptys->end()) return !require_registered;
  return live->second->token() == token;
}

void DaemonPtySink::on_output(PtyOutputChunk chunk) {
  if (!is_current(chunk.session_id, chunk.token, false)) return;
  EventFrame frame{0, daemon_event::PtyOutput{std::move(chunk.session_id), chunk.end_offset,
                                              std::move(chunk.bytes)}};
  state_->publish_output(frame);
}

void DaemonPtySink::on_attention(const SessionId& session_id, uint64_t token,
                                 AttentionState state) {
  // The needs_input filter runs first, so the PTY map lock is not taken for marks that would be
  // dropped anyway.
  if (state == AttentionState::needs_input && !reports_needs_input_) return;
  if (!is_current(session_id, token, false)) return;
  state_->set_attention(session_id, token, state);
}

void DaemonPtySink::on_exit(const SessionId& session_id, uint64_t token, int32_t exit_code) {
  // Only an exit from a registered, current instance changes the lifecycle.
  if (!is_current(session_id, token, true)) return;
  state_->apply_session_exit(session_id, tmux_backed_, login_session_, exit_code);
}

namespace {

// Targets whose AWS single sign-on had expired for `profile` become unknown again after a
// login of that profile.
void revive_sso_targets(DaemonState& state, DaemonDb& db, std::string_view profile) {
  auto snapshot = db.load_snapshot();
  if (!snapshot) return;
  // Each target is a copy, so the snapshot itself is not changed. A failed upsert skips that
  // target's event.
  for (auto target : snapshot->targets) {
    auto* expired = std::get_if<host_availability::SsoExpired>(&target.availability);
    if (!expired || expired->profile != profile) continue;
    target.availability = host_availability::Unknown{};
    if (!db.upsert_target(target, false)) continue;
    state.emit_event(db, DaemonEvent(std::move(target)));
  }
}

}  // namespace

void DaemonState::apply_session_exit(const SessionId& session_id, bool tmux_backed,
                                     bool login_session, int32_t exit_code) {
  // A tmux-backed session ends as Disconnected and its exit code is not stored.
  SessionLifecycle lifecycle = tmux_backed ? SessionLifecycle(session_lifecycle::Disconnected{})
                                           : SessionLifecycle(session_lifecycle::Exited{exit_code});
  std::optional<AccountId> logged_in;
  // A tmux-backed session that is not a login session keeps its login entry.
  if (!tmux_backed || login_session) {
    auto logins = lock_login_sessions();
    auto entry = logins->find(session_id);
    if (entry != logins->end()) {
      // The entry is erased whatever the exit code, but only a zero exit of a login session marks
      // the account logged in.
      if (login_session && exit_code == 0) logged_in = entry->second;
      logins->erase(entry);
    }
  }

  auto db = lock_db();
  // The session event is emitted only when the lifecycle update succeeds. The database lock is
  // held through the account and target updates that follow.
  if (db->update_session_lifecycle(session_id, lifecycle)) {
    auto session = db->get_session(session_id);
    if (session && *session) emit_event(*db, DaemonEvent(**session));
  }
  if (!logged_in) return;
  auto account =
      db->configure_account(*logged_in, std::nullopt, std::nullopt, LoginState::logged_in);
  if (!account || !*account) return;
  emit_event(*db, DaemonEvent(**account));
  const std::string& alias = (*account)->alias;
  // Example: the alias "aws:dev" revives the targets whose SSO expired for the profile "dev".
  if (alias.size() >= 4 && alias.starts_with("aws:")) {
    revive_sso_targets(*this, *db, std::string_view(alias).substr(4));
  }
}

}  // namespace wexl
