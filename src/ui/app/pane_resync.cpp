// Rebuilding a pane that can no longer trust its output: the session is attached again at the
// pane's size, the pane restarts from the returned tail and replays what it held back meanwhile,
// and the session is told the pane's size once more, behind any input already queued.

#include "ui/app/request_task.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

// Applies a tail to the pane now registered for its session; true when the pane asks for
// another round.
bool apply_tail(WorkspaceView& view, const response_data::SessionOutput& output) {
  auto it = view.panes.find(output.session_id);
  if (it == view.panes.end()) return false;
  return it->second.update([&](TerminalPaneView& pane, TerminalPaneView::Cx& pane_cx) {
    bool again = pane.reset_with_tail(output.bytes, output.stream_offset, pane_cx);
    bool queued = view.client.enqueue_terminal_io(
        request::SessionResize{pane.session_id(), pane.cols(), pane.rows()});
    pane.resize_owed = !queued;
    return again;
  });
}

}  // namespace

void WorkspaceView::resync_pane(const SessionId& session, Cx& cx) {
  auto it = panes.find(session);
  if (it == panes.end()) return;
  uint64_t pane_id = it->second.id();
  request::SessionAttach attach{session, 0, 0};
  bool fitted = it->second.update([&](TerminalPaneView& pane, TerminalPaneView::Cx& pane_cx) {
    pane.resyncing = true;
    attach.cols = pane.cols();
    attach.rows = pane.rows();
    if (pane.grid_fitted()) return true;
    // The attach sizes the session's terminal, so it waits for the grid the window gives the
    // pane: a guessed size would make the session redraw for a screen nobody sees, and the tail
    // would be rebuilt at a size it was not written at. Output is held until then.
    pane.after_first_fit(
        [weak = cx.weak_handle(), session] {
          if (auto view = weak.upgrade()) {
            view->update([&](WorkspaceView& v, Cx& vcx) { v.resync_pane(session, vcx); });
          }
        },
        pane_cx);
    return false;
  });
  if (!fitted) return;

  spawn_request(cx.app(), cx.weak_handle(), client, std::move(attach), std::nullopt,
                [session, pane_id](WorkspaceView& view, Cx& cx, CallResult result) {
                  if (!result) {
                    auto it = view.panes.find(session);
                    if (it != view.panes.end() && it->second.id() == pane_id) {
                      view.panes.erase(it);
                      if (view.focused_session == session) view.focus_pending = true;
                    }
                    view.status_message = error_text(result.error());
                    cx.notify();
                    return;
                  }
                  if (auto* output = std::get_if<response_data::SessionOutput>(&*result)) {
                    if (apply_tail(view, *output)) view.resync_pane(output->session_id, cx);
                    return;
                  }
                  // An answer of another kind: give up on this round without rebuilding anything.
                  if (auto it = view.panes.find(session); it != view.panes.end()) {
                    it->second.update([](TerminalPaneView& pane, auto&) {
                      pane.resyncing = false;
                      pane.discard_held_output();
                    });
                  }
                });
}

}  // namespace wexl::ui
