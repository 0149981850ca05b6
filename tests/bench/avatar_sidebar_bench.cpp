// Benchmark of a sidebar full of project avatars (not a test): 50 local projects, each with its
// own picture file, in a 1280×820 window on the offscreen platform. Times the first frame of a
// cold renderer (the pictures are only asked for), the wait until the decoded pictures are
// repainted, and an unchanged frame built and painted with every picture cached, beside the same
// sidebar with repository icons. The view's daemon cannot start and no download runs, so nothing
// leaves the machine.
// Usage: avatar_sidebar_bench [rounds]

#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/bench_report.h"
#include "support/temp_dir.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/qt_app.h"
#include "ui/kit/qt_render.h"
#include "ui/kit/root_view.h"

namespace wexl::ui {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProjects = 50;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int run(int rounds) {
  wexl::testing::TempDir state;
  auto fg = std::make_shared<ManualExecutor>();
  auto bg = std::make_shared<BackgroundExecutor>();
  App app(fg, bg);
  WorkspaceOptions options;
  options.client.daemon_executable = "/bin/false";
  options.avatar_source.curl = "/bin/false";
  std::optional<Entity<WorkspaceView>> view =
      WorkspaceView::create(app, WexlPaths::from_root(state.path()), options);
  if (!fg->run_until([&] { return !view->read().link.snapshot.targets.empty(); },
                     std::chrono::seconds(60))) {
    std::fprintf(stderr, "the view's start task did not finish\n");
    return 1;
  }
  view->update([&](WorkspaceView& v, WorkspaceView::Cx&) {
    for (int i = 0; i < kProjects; ++i) {
      std::string owner = "owner" + std::to_string(i);
      std::string file = (state.path() / "avatars" / (owner + ".png")).string();
      std::filesystem::create_directories(state.path() / "avatars");
      QImage picture(64, 64, QImage::Format_RGB32);
      picture.fill(QColor::fromHsv(i * 7 % 360, 200, 200));
      picture.save(QString::fromStdString(file), "PNG");
      FolderSummary folder;
      folder.id = *FolderId::parse("fld_bench" + std::to_string(i));
      folder.name = "project-" + std::to_string(i);
      folder.cwd = "/bench/project-" + std::to_string(i);
      v.link.snapshot.folders.push_back(folder);
      v.projects.git_repo_dirs.insert(*folder.cwd);
      v.projects.project_avatars[*folder.cwd] = file;
      v.projects.avatar_probed.insert(*folder.cwd);
    }
  });

  // A renderer and window as the application makes them: decodes on the background executor,
  // the repaint of their elements once ready.
  struct Screen {
    Renderer renderer;
    WindowCore window{renderer};
    size_t ready = 0;
  };
  auto open = [&](Screen& s) {
    s.renderer.decode_files_with({.spawn = [bg](Task job) { bg->spawn(std::move(job)); },
                                  .foreground = fg,
                                  .ready =
                                      [&s](const std::string& path) {
                                        ++s.ready;
                                        s.window.repaint_file_image(path);
                                      }});
    set_root_view(s.window, *view);
    s.window.set_content_size({1280, 820});
    s.window.set_appearance(Appearance::Dark);
  };
  QImage screen(1280, 820, QImage::Format_ARGB32_Premultiplied);
  auto paint_damage = [&](Screen& s) {
    QPainter p(&screen);
    for (const Rect& r : s.window.take_damage()) {
      p.save();
      p.setClipRect(QRectF(r.x, r.y, r.width, r.height));
      s.renderer.paint(p, s.window, r);
      p.restore();
    }
  };

  std::vector<double> first_ms, shown_ms;
  size_t pictures_shown = 0;
  for (int r = 0; r < std::max(rounds / 10, 5); ++r) {
    Screen s;
    open(s);
    auto start = Clock::now();
    s.window.build_frame();
    paint_damage(s);
    first_ms.push_back(ms_since(start));
    // Until every asked picture is decoded, applied on the UI thread and its damage painted.
    s.renderer.wait_for_decodes(std::chrono::seconds(60));
    fg->run_until_idle();
    s.window.update_frame();
    paint_damage(s);
    shown_ms.push_back(ms_since(start));
    pictures_shown = s.ready;
  }
  wexl::testing::print_distribution("first frame, pictures asked for (cold renderer)", first_ms,
                                    "ms");
  wexl::testing::print_distribution("first frame to pictures painted", shown_ms, "ms");
  std::printf("pictures decoded for the first frame: %zu of %d projects\n", pictures_shown,
              kProjects);

  Screen s;
  open(s);
  s.window.build_frame();
  paint_damage(s);
  s.renderer.wait_for_decodes(std::chrono::seconds(60));
  fg->run_until_idle();
  auto steady = [&](const char* what) {
    std::vector<double> build_ms, paint_ms;
    for (int r = 0; r < rounds; ++r) {
      auto start = Clock::now();
      s.window.build_frame();
      auto built = Clock::now();
      {
        QPainter p(&screen);
        s.renderer.paint(p, s.window);
      }
      build_ms.push_back(std::chrono::duration<double, std::milli>(built - start).count());
      paint_ms.push_back(ms_since(built));
    }
    wexl::testing::print_distribution((std::string(what) + ", built").c_str(), build_ms, "ms");
    wexl::testing::print_distribution((std::string(what) + ", painted whole").c_str(), paint_ms,
                                      "ms");
  };
  steady("steady frame");
  // The same sidebar with the repository icon instead of the pictures, for comparison.
  view->update([](WorkspaceView& v, WorkspaceView::Cx&) { v.projects.project_avatars.clear(); });
  steady("steady frame without pictures (repository icons)");

  s.window.set_render(nullptr);
  view.reset();
  bg->wait_idle(std::chrono::seconds(60));
  fg->run_until_idle();
  return 0;
}

}  // namespace
}  // namespace wexl::ui

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  wexl::ui::Application application(argc, argv);
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  return wexl::ui::run(std::max(rounds, 10));
}
