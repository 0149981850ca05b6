#pragma once
// What every test of the root view shares: a state directory, a hand-driven foreground executor
// and a real background one, the offscreen renderer and a window core, and the view made as the
// window makes it. Its client points at a daemon program that cannot start unless a test gives
// another, and every overlay may open, so that the rules of the undrawn ones are tested too.
// Fixtures add what their tests need (a scripted daemon, a frame, recorded actions) on top.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "tests/ui/gui_app.h"
#include "tests/ui/view_teardown.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/qt_render.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui {

// How a test's view is made.
struct TestViewOptions {
  std::optional<WexlPaths> paths;  // none: the fixture's state directory
  // With no `paths` nothing answers at the fixture's state directory, and the event thread would
  // report the daemon offline once its start gives up (seconds in), then after each retry: a
  // report landing in the middle of a test that counts redraws or reads the status line would be
  // counted. So such a view's event channels are closed before the test begins (the thread ends
  // at its next report, and nothing from it is applied) unless the test keeps them.
  bool keep_event_stream = false;
  // The program started as the daemon when none answers; /bin/false keeps every daemon away,
  // none starts the running executable.
  std::optional<std::filesystem::path> daemon = "/bin/false";
  OverlaySet overlays = kAllOverlays;
  std::function<void()> before_start_read;
  // Downloads fail at once: no test's project reaches the network.
  AvatarSource avatar_source{.curl = "/bin/false"};
};

class WorkspaceFixture {
 public:
  using ViewOptions = TestViewOptions;

  WorkspaceFixture() {
    gui_app();  // the renderer needs a Qt application
    renderer.decode_files_with(
        {.spawn = [background = bg](Task job) { background->spawn(std::move(job)); },
         .foreground = fg,
         .ready = [this](const std::string& path) { window.repaint_file_image(path); }});
    app.set_frame_callback([this](const std::vector<uint64_t>& ids) {
      notified.insert(notified.end(), ids.begin(), ids.end());
    });
  }
  virtual ~WorkspaceFixture() { close_view(); }
  WorkspaceFixture(const WorkspaceFixture&) = delete;
  WorkspaceFixture& operator=(const WorkspaceFixture&) = delete;

  Entity<WorkspaceView>& make_view(ViewOptions options = {}) {
    WorkspaceOptions made;
    made.overlays = options.overlays;
    made.client.daemon_executable = std::move(options.daemon);
    made.before_start_read = std::move(options.before_start_read);
    made.avatar_source = std::move(options.avatar_source);
    view = WorkspaceView::create(app, options.paths.value_or(WexlPaths::from_root(state.path())),
                                 made);
    if (!options.paths && !options.keep_event_stream) {
      view->update([](WorkspaceView& w, auto&) { w.link.event_channels_guard.reset(); });
    }
    return *view;
  }

  // The start reads the machine's picture in the background and applies it as a snapshot, which
  // drops every session, tab and pane it does not hold: a test arranges its state after it.
  void await_start() {
    ASSERT_TRUE(fg->run_until([&] { return !v().link.snapshot.targets.empty(); },
                              std::chrono::seconds(30)));
  }

  template <typename F>
  decltype(auto) act(F&& f) {
    return view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { return f(v, cx); });
  }
  const WorkspaceView& v() const { return view->read(); }

  // A terminal pane for `session` in the view, whose input queue takes everything.
  Entity<TerminalPaneView> add_pane(const SessionId& session,
                                    PaneSettings settings = {.theme = dark_theme()}) {
    auto pane = Entity<TerminalPaneView>::create(
        app, TerminalPaneView(
                 session, "Shell", [](Request) { return true; }, settings));
    act([&](WorkspaceView& v, auto&) { v.panes.emplace(session, pane); });
    panes.push_back(pane);
    return pane;
  }
  const TerminalPaneView& pane_of(const SessionId& session) const {
    return v().panes.at(session).read();
  }

  // The colour (0xRRGGBB) at a point of the window as it shows now. The frame is built, and
  // painted again only when that build reports damage (or the size changed), as the platform
  // window repaints only what changed: samples of one frame cost one paint, not one each.
  uint32_t pixel(float x, float y) {
    window.build_frame();
    if (!window.take_damage().empty() || !painted || painted_size != window.content_size()) {
      painted = renderer.render(window);
      painted_size = window.content_size();
    }
    return painted->at(static_cast<int>(x), static_cast<int>(y)) & 0xffffff;
  }

  // Which entities asked for a redraw since the last call.
  std::vector<uint64_t> redraws() {
    fg->run_until_idle();
    return std::exchange(notified, {});
  }

  // Drops the view and waits until its work and the link's threads have ended. A fixture that
  // runs a daemon or a scripted server passes their stop, which runs once the view's channels are
  // closed: an event thread still open would see the daemon gone and start another one. It runs
  // before the state directory goes, so nothing writes there or starts a daemon in it afterwards.
  void close_view(const std::function<void()>& stop_servers = {}) {
    window.set_render(nullptr);
    panes.clear();
    release_view(view, *fg, *bg, stop_servers);
  }

  wexl::testing::TempDir state;
  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  App app{fg, bg};
  Renderer renderer;
  WindowCore window{renderer};
  std::optional<Entity<WorkspaceView>> view;
  std::vector<Entity<TerminalPaneView>> panes;
  std::vector<uint64_t> notified;    // the entities that asked for a redraw, in order
  std::optional<RgbaImage> painted;  // the frame pixel() samples, and the size it was painted at
  Size painted_size;
};

}  // namespace wexl::ui
