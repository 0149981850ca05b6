#pragma once
// DaemonPtySink: how a pseudo-terminal session the daemon spawned reports into the daemon's
// shared state. Output goes straight to the subscribers' output queues, attention marks to the
// attention worker, and the end of the process becomes a lifecycle change in the database.
// Reports of a handle that is no longer the one registered for its session are ignored.

#include <memory>

#include "daemon/pty/pty_sink.h"
#include "daemon/state/state.h"

namespace wexl {

class DaemonPtySink : public PtyEventSink {
 public:
  DaemonPtySink(std::shared_ptr<DaemonState> state, bool reports_needs_input, bool tmux_backed,
                bool login_session)
      : state_(std::move(state)),
        reports_needs_input_(reports_needs_input),
        tmux_backed_(tmux_backed),
        login_session_(login_session) {}

  void on_output(PtyOutputChunk chunk) override;
  void on_attention(const SessionId& session_id, uint64_t token, AttentionState state) override;
  void on_exit(const SessionId& session_id, uint64_t token, int32_t exit_code) override;

  bool tmux_backed() const { return tmux_backed_; }
  bool login_session() const { return login_session_; }

 private:
  // False when the map holds a handle for the session with another token. With
  // `require_registered`, also false when it holds none.
  bool is_current(const SessionId& session_id, uint64_t token, bool require_registered);

  std::shared_ptr<DaemonState> state_;
  bool reports_needs_input_;
  bool tmux_backed_;
  bool login_session_;
};

}  // namespace wexl
