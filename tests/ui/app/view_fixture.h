#pragma once
// A root view made the way the window makes it, on hand-driven foreground executor, for the
// tests of the project operations: its state directory, its window core, and helpers to act
// inside an update and to wait for background work.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "support/temp_dir.h"
#include "tests/ui/fake_measurer.h"
#include "ui/app/workspace_view.h"
#include "tests/ui/view_teardown.h"

namespace wexl::ui {

class ViewFixture {
 public:
  ~ViewFixture() { close_view(); }

  // Drops the view and waits until its work and the link's threads have ended. A fixture that
  // runs a daemon passes the daemon's stop, which runs once the view's channels are closed: an
  // event thread still open would see the daemon gone and start another one.
  void close_view(const std::function<void()>& stop_daemons = {}) {
    if (!view) return;
    release_view(view, *fg, *bg, stop_daemons);
  }

  // `daemon`: the program started as the daemon; /bin/false keeps every daemon away.
  Entity<WorkspaceView>& make_view(std::filesystem::path root, std::string daemon = "/bin/false",
                                   std::function<void()> before_start_read = {}) {
    WorkspaceOptions options;
    options.client.daemon_executable = std::move(daemon);
    options.before_start_read = std::move(before_start_read);
    view = WorkspaceView::create(app, WexlPaths::from_root(std::move(root)), options);
    return *view;
  }

  template <typename F>
  decltype(auto) act(F&& f) {
    return view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { return f(v, cx); });
  }
  const WorkspaceView& v() const { return view->read(); }

  // Runs foreground work as it arrives until `done` holds (generous limit).
  bool until(const std::function<bool()>& done) {
    return fg->run_until(done, std::chrono::seconds(60));
  }
  // Lets every background job finish and applies what they posted.
  bool settle() {
    for (int round = 0; round < 5; ++round) {
      if (!bg->wait_idle(std::chrono::seconds(60))) return false;
      if (fg->run_until_idle() == 0) return true;
    }
    return bg->wait_idle(std::chrono::seconds(60));
  }

  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  App app{fg, bg};
  FakeMeasurer measurer;
  WindowCore window{measurer};
  std::optional<Entity<WorkspaceView>> view;
};

}  // namespace wexl::ui
