// Applying the daemon's events to the view, one at a time in stream order. Every branch that
// changes what the window shows ends with a redraw; terminal output redraws only its pane.

#include "ui/app/daemon_event_branches.h"
#include "ui/app/secret_wipe.h"

namespace wexl::ui {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The pane commands other clients relay through the daemon.
void focus_session(WorkspaceView& view, const SessionId& session, WorkspaceView::Cx& cx) {
  if (view.closed_sessions.contains(session) || !events::knows_session(view, session)) return;
  view.select_session(session, cx);
}

void split_pane(WorkspaceView& view, const daemon_event::SplitPane& split, WorkspaceView::Cx& cx) {
  if (!split.session_id) {
    view.split_session(view.tab_strip.focused(), split.direction, split.spawn_shell, cx);
    return;
  }
  if (view.closed_sessions.contains(*split.session_id) ||
      !events::knows_session(view, *split.session_id)) {
    return;
  }
  view.split_into_active_tab(*split.session_id, split.direction, cx);
}

// Opening from outside takes the place of the open overlay, and does nothing while no view draws
// the settings; closing forgets the edits as the close button does. The focus moves on the next
// drawing.
void apply_open_settings(WorkspaceView& view, const daemon_event::OpenSettings& command,
                         WorkspaceView::Cx& cx) {
  if (command.open) {
    if (!view.overlays.open(SettingsOpen{})) return;
  } else {
    view.overlays.close(OverlayKind::Settings);
  }
  if (command.tab) view.settings.tab = *command.tab;
  if (!command.open) {
    view.settings.cancel_edit_account();
    view.settings.cancel_edit_target();
    wipe_secret(view.settings.env_value_input);
  }
  view.settings.status.reset();
  view.focus_pending = true;
  cx.notify();
}

}  // namespace

void WorkspaceView::apply_daemon_event(DaemonEvent event, Cx& cx) {
  // Branches that only change lists redraw here; the others redraw as they go.
  auto redraw = [&](auto&& change) {
    change();
    cx.notify();
  };
  std::visit(
      Overloaded{
          [&](WorkspaceSnapshot& e) { events::apply_snapshot(*this, std::move(e), cx); },
          [&](SessionSummary& e) { events::session_updated(*this, std::move(e), cx); },
          [&](daemon_event::SessionClosed& e) { events::session_closed(*this, e.session_id, cx); },
          [&](daemon_event::PtyOutput& e) { events::pty_output(*this, e, cx); },
          [&](TargetSummary& e) { redraw([&] { events::target_updated(*this, std::move(e)); }); },
          [&](daemon_event::TargetRemoved& e) {
            redraw([&] { events::target_removed(*this, e.target_id); });
          },
          [&](AccountSummary& e) { redraw([&] { events::account_updated(*this, std::move(e)); }); },
          [&](daemon_event::AccountRemoved& e) {
            redraw([&] { events::account_removed(*this, e); });
          },
          [&](SharedEnvVar& e) { redraw([&] { events::env_var_updated(*this, std::move(e)); }); },
          [&](daemon_event::EnvVarRemoved& e) {
            redraw([&] { events::env_var_removed(*this, e.name); });
          },
          [&](FolderSummary& e) {
            events::folder_updated(*this, std::move(e));
            note_recent_locations(cx);
            refresh_project_avatars(cx);
            cx.notify();
          },
          [&](daemon_event::FolderRemoved& e) {
            redraw([&] { events::folder_removed(*this, e.folder_id); });
          },
          [&](daemon_event::FocusSession& e) { focus_session(*this, e.session_id, cx); },
          [&](daemon_event::SplitPane& e) { split_pane(*this, e, cx); },
          [&](daemon_event::OpenSettings& e) { apply_open_settings(*this, e, cx); },
          [&](MailMessage& e) { redraw([&] { events::mail_updated(*this, std::move(e)); }); },
      },
      event);
}

}  // namespace wexl::ui
