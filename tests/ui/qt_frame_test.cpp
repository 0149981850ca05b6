// When the Qt window builds frames: a view that changed is built by the frame scheduled for it,
// not by whatever paint Qt runs first, so that a flood of output into a pane builds no more
// frames than the display shows; the first frame of a window opened as the loop starts is built
// before the platform asks for its first paint.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <functional>
#include <optional>

#include "tests/ui/gui_app.h"

namespace wexl::ui {
namespace {

class PaintCounter : public QObject {
 public:
  int paints = 0;
  std::function<void()> on_paint;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      if (on_paint) on_paint();
    }
    return false;
  }
};

// Runs the Qt loop until `done` holds; false after a generous deadline.
bool process_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

TEST(QtFrames, APaintDrawsTheLastFrameAndLeavesChangedViewsToTheScheduledOne) {
  constexpr uint64_t kView = 4242;
  int view_builds = 0;
  Application& app = gui_app();
  WindowCore& core = **app.open_window({.size = {200, 100}}, [&](WindowCore& w) {
    w.set_render([&](WindowCore&) {
      auto rebuild = [&](WindowCore&) {
        ++view_builds;
        return div({.width = full(), .height = full()});
      };
      Element view = div({.width = full(), .height = full()});
      view.view = kView;
      view.rebuild = rebuild;
      return div({.width = full(), .height = full()}).child(std::move(view));
    });
  });
  core.build_frame();
  QWidget* widget = QApplication::topLevelWidgets().value(0);
  ASSERT_NE(widget, nullptr);
  PaintCounter counter;
  widget->installEventFilter(&counter);
  ASSERT_TRUE(process_until([&] {
    return widget->windowHandle() && widget->windowHandle()->isExposed() && !core.frame_dirty();
  }));

  for (int round = 0; round < 3; ++round) {
    int builds_before = view_builds;
    core.refresh_views({kView});
    ASSERT_TRUE(core.frame_dirty());
    int paints_before = counter.paints;
    widget->repaint();
    ASSERT_GT(counter.paints, paints_before) << "round " << round;
    EXPECT_EQ(view_builds, builds_before) << "round " << round;
    EXPECT_TRUE(core.frame_dirty()) << "round " << round;
    // The frame scheduled for the change builds the view once.
    ASSERT_TRUE(process_until([&] { return !core.frame_dirty(); })) << "round " << round;
    EXPECT_EQ(view_builds, builds_before + 1) << "round " << round;
  }
  widget->removeEventFilter(&counter);
}

TEST(QtFrames, AWindowOpenedAsTheLoopStartsHasItsFrameBuiltBeforeItsFirstPaint) {
  Application& app = gui_app();
  PaintCounter counter;
  int builds = 0;
  std::optional<int> builds_at_first_paint;
  std::optional<bool> owed_at_first_paint;
  WindowCore* core = nullptr;
  app.run([&](Application& a) {
    core = *a.open_window({.size = {240, 120}}, [&](WindowCore& w) {
      w.set_render([&](WindowCore&) {
        ++builds;
        return div({.width = full(), .height = full(), .background = rgb(0x336699)});
      });
    });
    QWidget* widget = QApplication::topLevelWidgets().value(0);
    ASSERT_NE(widget, nullptr);
    counter.on_paint = [&] {
      if (builds_at_first_paint) return;
      builds_at_first_paint = builds;
      owed_at_first_paint = core->full_build_pending();
      a.quit();
    };
    widget->installEventFilter(&counter);
    a.app().foreground()->post_after(std::chrono::seconds(20), [&] { a.quit(); });  // never hang
  });
  ASSERT_TRUE(builds_at_first_paint.has_value()) << "the window was never painted";
  EXPECT_EQ(owed_at_first_paint, false);
  EXPECT_GE(*builds_at_first_paint, 1);
  if (QWidget* widget = QApplication::topLevelWidgets().value(0)) {
    widget->removeEventFilter(&counter);
  }
}

}  // namespace
}  // namespace wexl::ui
