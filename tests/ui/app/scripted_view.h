#pragma once
// A root view on the offscreen platform whose daemon is a scripted one on a real socket: every
// request the view sends is recorded, the event subscription is held open and silent, and the
// answers to attaches and attention changes are the test's to choose. Events are applied by
// calling the view's operations directly.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_ids.h"
#include "tests/ui/app/line_server.h"
#include "tests/ui/gui_app.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/qt_render.h"

namespace wexl::ui::testing {

using wexl::testing::host;
using wexl::testing::sid;

SessionSummary session(const char* id, std::string title = "shell", std::string cwd = "/w",
                       HostId target = local_host_id(),
                       SessionLifecycle lifecycle = session_lifecycle::Running{},
                       AttentionState attention = AttentionState::idle);
// A tab of panes in tree order, split right one after another, focused on `focused`.
WorkspaceTab tab(std::vector<const char*> sessions, const char* focused = nullptr);

class ScriptedViewTest : public ::testing::Test {
 public:
  // The window's content size; every frame is drawn at it.
  static constexpr Size kWindowSize{1280, 820};
  using Script = std::function<std::optional<wexl::testing::ServerReply>(const RequestFrame&)>;

 protected:
  ScriptedViewTest();
  ~ScriptedViewTest() override;

  // Makes the view and waits for its start task; the view's lists then start empty.
  Entity<WorkspaceView>& make_view();
  template <typename F>
  void act(F&& f) {
    view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { f(v, cx); });
  }
  const WorkspaceView& v() const { return view->read(); }

  // Replaces how attaches, attention changes and terminal input are answered; a script that
  // returns none falls back to the default answers.
  void script(Script s);
  // The requests of one kind the daemon has received, in order.
  template <typename R>
  std::vector<R> received() const {
    std::vector<R> out;
    for (const auto& frame : server->received()) {
      if (auto* r = std::get_if<R>(&frame.request)) out.push_back(*r);
    }
    return out;
  }
  std::vector<RequestFrame> frames_of(std::string_view name) const;
  // Runs the UI thread until `done` holds; false after a generous limit.
  bool run_until(const std::function<bool()>& done);
  // Runs the UI thread until `count` requests of the kind have reached the daemon and their
  // answers were applied.
  template <typename R>
  bool await_requests(size_t count) {
    return run_until([&] { return received<R>().size() >= count; });
  }
  void settle() { fg->run_until_idle(); }

  wexl::testing::TempDir dir;
  WexlPaths paths;
  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  App app{fg, bg};
  Renderer renderer;
  WindowCore window{renderer};
  std::optional<Entity<WorkspaceView>> view;
  std::optional<wexl::testing::LineServer> server;
  // The tail every attach is answered with by default, and its end offset.
  std::string tail = "tail";
  // The entities that asked for a redraw, in order.
  std::vector<uint64_t> notified;
  // Whether frames are drawn: a pane attaches only once a frame has sized it.
  bool draw_frames = true;

 private:
  wexl::testing::ServerReply reply(const RequestFrame& frame);
  mutable std::mutex mu_;  // guards script_
  Script script_;
};

}  // namespace wexl::ui::testing
