#include "ui/app/workspace_events.h"

#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

// The pump's view of the root view inside one update.
class WorkspaceSink : public EventSink {
 public:
  WorkspaceSink(WorkspaceView& view, WorkspaceView::Cx& cx) : view_(view), cx_(cx) {}

  // The event thread reports each failed reconnect, mostly with the line already shown: that
  // changes nothing on screen and redraws nothing.
  void set_status(std::optional<std::string> text) override {
    if (view_.status_message == text) return;
    view_.status_message = std::move(text);
    cx_.notify();
  }
  void apply_daemon_event(DaemonEvent event) override {
    view_.apply_daemon_event(std::move(event), cx_);
  }
  bool wants_resync(const SessionId& session) override { return view_.panes.contains(session); }
  void resync_pane(const SessionId& session) override {
    auto it = view_.panes.find(session);
    if (it == view_.panes.end()) return;
    if (!it->second.read().resyncing) {
      view_.resync_pane(session, cx_);
      return;
    }
    it->second.update([](TerminalPaneView& pane, auto&) { pane.note_output_lost(); });
  }
  uint64_t input_drops_reported() override { return view_.link.input_drops_reported; }
  void set_input_drops_reported(uint64_t count) override {
    view_.link.input_drops_reported = count;
  }

 private:
  WorkspaceView& view_;
  WorkspaceView::Cx& cx_;
};

}  // namespace

SinkAccess workspace_sink_access(WeakEntity<WorkspaceView> view) {
  return SinkAccess{
      [view] { return view.upgrade().has_value(); },
      [view](const std::function<void(EventSink&)>& apply) {
        auto strong = view.upgrade();
        if (!strong) return false;
        strong->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
          WorkspaceSink sink(v, cx);
          apply(sink);
        });
        return true;
      },
  };
}

}  // namespace wexl::ui
