// Measures the window's share of a typed character's round trip, offscreen: a key press routed
// to the focused pane until its bytes are queued for the session, and the echoed byte applied
// to the pane until a 1280 x 820 frame with a full screen of text is built and painted. The
// daemon's share (write, pseudo-terminal echo, output event) is not in these figures. Prints
// the figures; asserts nothing. Run by hand on a release build.

#include <fmt/format.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/gui_app.h"
#include "ui/kit/entity.h"
#include "ui/kit/qt_render.h"
#include "ui/kit/window_core.h"
#include "ui/pane/terminal_pane_view.h"
#include "ui/theme/theme_sets.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace wexl;
using namespace wexl::ui;
using Clock = std::chrono::steady_clock;

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Stats {
  std::vector<double> v;
  std::string line(const char* what) {
    std::sort(v.begin(), v.end());
    auto pct = [&](double p) { return v[std::min(v.size() - 1, size_t(p * double(v.size())))]; };
    return fmt::format("{:<44} median {:8.1f} us   p95 {:8.1f} us   max {:8.1f} us", what, pct(0.5),
                       pct(0.95), v.back());
  }
};

}  // namespace

int main() {
  gui_app();
  Renderer renderer;
  auto fg = std::make_shared<ManualExecutor>();
  App app(fg, std::make_shared<BackgroundExecutor>());
  size_t queued = 0;
  auto pane = Entity<TerminalPaneView>::create(
      app, TerminalPaneView(*SessionId::parse("ses_bench"), "bench",
                            [&](Request) {
                              ++queued;
                              return true;
                            },
                            {.theme = dark_theme()}));
  WindowCore window(renderer);
  window.set_render([&](WindowCore& w) {
    return div({.width = full(), .height = full()},
               pane.update(
                   [&](TerminalPaneView& p, TerminalPaneView::Cx& cx) { return p.render(w, cx); }));
  });

  // A full screen of coloured shell output, then a prompt.
  std::string screen;
  for (int i = 0; i < 60; ++i) {
    screen += fmt::format("\x1b[3{}m{:>4}\x1b[0m drwxr-xr-x  5 user staff  160 file_{}.txt\r\n",
                          i % 8, i, i);
  }
  screen += "$ ";
  auto feed = [&](std::string_view s) {
    pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
      p.push_bytes_at_offset({reinterpret_cast<const uint8_t*>(s.data()), s.size()}, 0, cx);
    });
  };
  feed(screen);
  window.build_frame();
  window.focus(pane.read().focus_handle());
  // One backing image for every frame, as a window's backing store is reused.
  QImage backing(1280, 820, QImage::Format_ARGB32_Premultiplied);
  auto paint = [&] {
    QPainter painter(&backing);
    renderer.paint(painter, window);
  };
  paint();  // warm the font caches

  Stats key, echo, total, build;
  const int kRounds = 300;
  for (int i = 0; i < kRounds; ++i) {
    const char c = char('a' + i % 26);
    auto t0 = Clock::now();
    window.key_down({std::string(1, c), std::string(1, c), {}});
    auto t1 = Clock::now();
    feed(std::string(1, c));
    fg->run_until_idle();
    window.build_frame();
    auto tb = Clock::now();
    paint();
    auto t2 = Clock::now();
    build.v.push_back(us(tb - t1));
    key.v.push_back(us(t1 - t0));
    echo.v.push_back(us(t2 - t1));
    total.v.push_back(us(t2 - t0));
  }
  const auto& view = pane.read();
  fmt::print("grid {} x {}, {} rounds, {} requests queued\n", view.cols(), view.rows(), kRounds,
             queued);
  fmt::print("{}\n", key.line("key press -> bytes queued"));
  fmt::print("{}\n", echo.line("echo applied -> frame built and painted"));
  fmt::print("{}\n", build.line("  of which echo applied -> frame built"));
  fmt::print("{}\n", total.line("both (window's share of the round trip)"));
  return 0;
}
