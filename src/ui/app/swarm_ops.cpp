// The peer message bar's operations: the recipient target it shows and cycles, opening and
// closing it, its draft and send mode, and sending the draft as mail to the target's sessions.

#include <utility>

#include "proto/error.h"
#include "proto/text.h"
#include "ui/app/request_task.h"
#include "ui/app/swarm_targets.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

std::vector<SwarmTarget> WorkspaceView::swarm_target_options() const {
  return swarm_targets(tab_strip, link.snapshot.sessions);
}

// A key no longer offered (a session that exited, a tab that lost its split) falls back to the
// first option.
SwarmTarget WorkspaceView::current_swarm_target() const {
  std::vector<SwarmTarget> options = swarm_target_options();
  const std::string& key = overlays.peer_bar().target;
  for (SwarmTarget& option : options) {
    if (option.key == key) return std::move(option);
  }
  if (options.empty()) return {"all", "All Live"};
  return std::move(options.front());
}

void WorkspaceView::cycle_swarm_target(Cx& cx) {
  std::vector<SwarmTarget> options = swarm_target_options();
  if (options.empty()) return;
  std::string& key = overlays.peer_bar().target;
  size_t next = 0;
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i].key == key) next = (i + 1) % options.size();
  }
  key = std::move(options[next].key);
  cx.notify();
}

// Opening closes the settings modal and settles a stale target; the draft, the target and the
// mode stay from one opening to the next.
void WorkspaceView::toggle_swarm_bar(WindowCore& window, Cx& cx) {
  if (overlays.peer_bar().open) return close_swarm_bar(window, cx);
  if (!overlays.set_peer_bar_open(true)) return;
  overlays.close(OverlayKind::Settings);
  overlays.peer_bar().target = current_swarm_target().key;
  focus_on(overlays.focus_on_open(OverlayKind::PeerBar), window);
  cx.notify();
}

void WorkspaceView::close_swarm_bar(WindowCore& window, Cx& cx) {
  if (!overlays.close(OverlayKind::PeerBar)) return;
  restore_focus(window);
  cx.notify();
}

void WorkspaceView::set_swarm_draft(std::string text, Cx& cx) {
  overlays.peer_bar().message = std::move(text);
  cx.notify();
}

void WorkspaceView::toggle_swarm_send_mode(WindowCore& window, Cx& cx) {
  overlays.peer_bar().send_as_input = !overlays.peer_bar().send_as_input;
  focus_on(FocusTarget::PeerBar, window);
  cx.notify();
}

// The draft is emptied as soon as the messages are on their way; a failure reaches the status
// line later, and every recipient still gets its message after one of them failed.
void WorkspaceView::send_swarm_message(WindowCore& window, Cx& cx) {
  PeerBar& bar = overlays.peer_bar();
  std::string body(text::trim(bar.message));
  if (body.empty()) return;
  bar.target = current_swarm_target().key;
  std::vector<std::string> recipients =
      swarm_recipients(bar.target, tab_strip, link.snapshot.sessions);
  if (recipients.empty()) {
    status_message = "No live recipient sessions matched this target.";
    cx.notify();
    return;
  }
  bar.message.clear();
  status_message.reset();
  restore_focus(window);
  cx.notify();

  // One key per message, made now: the client's retries of one message reuse its key.
  std::vector<std::pair<Request, IdempotencyKey>> sends;
  for (std::string& to : recipients) {
    sends.emplace_back(
        request::MailSend{
            .from = std::nullopt, .to = std::move(to), .body = body, .inject = bar.send_as_input},
        fresh_request_key());
  }
  spawn_request_job(
      cx.app(), cx.weak_handle(), link.client,
      [sends = std::move(sends)](const UiRpcClient& client) {
        std::optional<StructuredError> first_failure;
        for (const auto& [request, key] : sends) {
          CallResult result = client.call(request, key);
          if (!result && !first_failure) first_failure = std::move(result.error());
        }
        return first_failure;
      },
      [](WorkspaceView& v, Cx& vcx, std::optional<StructuredError> failure) {
        if (!failure) return;
        v.status_message = error_text(*failure);
        vcx.notify();
      });
}

}  // namespace wexl::ui
