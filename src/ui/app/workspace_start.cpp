// Building the root view and starting what runs beside it: the client's input thread, the start
// task that reads the window's files and the cold snapshot, the event thread and the event pump.
// These serve the view and reach it through weak handles, so they are wired here, above it.

#include "ui/app/event_channels.h"
#include "ui/app/event_pump.h"
#include "ui/app/home_dir.h"
#include "ui/app/start_task.h"
#include "ui/app/workspace_events.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

Entity<WorkspaceView> WorkspaceView::create(App& app, WexlPaths paths, WorkspaceOptions options) {
  // The client first: it starts the terminal input thread. The focus handles and the settings
  // follow in the order of the view's fields.
  UiRpcClient client(paths, std::move(options.client));
  auto view =
      Entity<WorkspaceView>::create(app, WorkspaceView(app, client, paths, options.overlays));
  const WorkspaceView& v = view.read();
  spawn_start_task(app, view.downgrade(),
                   StartTaskInputs{paths, v.starred_session_path, v.recent_folders_path,
                                   v.pinned_projects_path, std::move(options.before_start_read)});

  auto channels = std::make_shared<EventChannels>();
  // A thread that cannot start leaves the window without events; it still works otherwise.
  (void)client.spawn_event_stream(channels->callbacks(channels));
  spawn_event_pump(
      app.foreground(), channels, [client] { return client.dropped_input(); },
      workspace_sink_access(view.downgrade()));

  std::string home = home_directory();
  view.update([&](WorkspaceView& w, Cx&) {
    w.link.event_channels_guard = close_channels_on_release(channels);
    w.projects.host_dirs[local_host_id()] = home;
    w.avatar_source = std::move(options.avatar_source);
  });
  return view;
}

}  // namespace wexl::ui
