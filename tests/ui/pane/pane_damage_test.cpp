// What a frame repaints, offscreen with the real renderer: a pane beside a sidebar, where output
// of the pane rebuilds the pane alone and damages only the rows it changed, an unchanged frame
// damages nothing, and painting only the damage gives the pixels a whole repaint gives.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "tests/ui/gui_app.h"
#include "ui/kit/qt_render.h"
#include "ui/pane/grid_fit.h"
#include "ui/pane/pane_fixture.h"
#include "ui/theme/theme_sets.h"

// The leak suppressions of fontconfig's caches are in pane_render_test.cpp, of the same binary.

namespace wexl::ui::panetest {
namespace {

struct DamageRenderer {
  DamageRenderer() { gui_app(); }
  Renderer renderer;
};

class PaneDamage : public DamageRenderer, public PaneFixture {
 protected:
  PaneDamage() : PaneFixture({.theme = dark_theme()}), window(renderer) {
    window.set_content_size({520, 240});
    pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.sidebar_visible = false; });
    window.set_render([this](WindowCore& w) {
      ++window_renders;
      Element sidebar =
          div({.shrink = 0, .width = px(120), .height = full(), .background = rgb(0x202020)},
              text("sidebar", {.text = {.color = rgb(0xffffff), .size = 12}}));
      Element area = div({.grow = 1, .height = full()},
                         pane->update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
                           return p.render(w, cx);
                         }));
      return div({.display = Display::Flex, .width = full(), .height = full()}, std::move(sidebar),
                 std::move(area));
    });
    // Notifies reach the window as they do in the application.
    app.set_frame_callback(
        [this](const std::vector<uint64_t>& notified) { window.refresh_views(notified); });
    push("$ ", 2);
    fg->run_until_idle();
    window.build_frame();
    (void)window.take_damage();
    window_renders = 0;
  }

  // Runs the posted frame requests and builds what they marked; answers the damage.
  std::vector<Rect> next_frame() {
    fg->run_until_idle();
    window.update_frame();
    return window.take_damage();
  }
  const LayoutBox& grid_box() const {
    return window.root_box().children.at(1).children.at(0).children.at(0);
  }
  float line_height() const { return pane_line_height(view().font_size); }
  // The vertical band of grid row r.
  std::pair<float, float> row_band(int r) const {
    const float top = grid_box().bounds.y + line_height() * float(r);
    return {top, top + line_height()};
  }

  QImage paint(const std::optional<Rect>& only, QImage onto) const {
    QPainter p(&onto);
    if (only) p.setClipRect(QRectF(only->x, only->y, only->width, only->height));
    renderer.paint(p, window, only);
    return onto;
  }
  QImage blank() const {
    QImage img(520, 240, QImage::Format_ARGB32);
    img.fill(Qt::black);
    return img;
  }

  WindowCore window;
  int window_renders = 0;
};

TEST_F(PaneDamage, AnEchoedCharacterDamagesOnlyItsRowAndAnUnchangedFrameNothing) {
  QImage before = paint(std::nullopt, blank());

  const uint64_t rows_read = view().row_cache().rows_read;
  push("x", 3);
  std::vector<Rect> damage = next_frame();
  EXPECT_EQ(view().row_cache().rows_read - rows_read, 1u) << "rows read again from the model";
  EXPECT_EQ(window_renders, 0) << "the pane's output rebuilt the window around it";
  ASSERT_FALSE(damage.empty());
  // The character and the cursor that moved on share row 0: the damage is that row's band, at
  // most a sliver of its neighbours, and never reaches the sidebar.
  auto [top, bottom] = row_band(0);
  for (const Rect& r : damage) {
    EXPECT_GE(r.y, top - 3);
    EXPECT_LE(r.bottom(), bottom + 3);
    EXPECT_GE(r.x, 120.0f);
  }
  EXPECT_GT(renderer.shaped_glyph_rows(), 0u);

  // Painting the damage alone over the previous frame gives what a whole repaint gives.
  QImage partial = before;
  for (const Rect& r : damage) partial = paint(r, partial);
  EXPECT_TRUE(partial == paint(std::nullopt, blank()));

  // A notify without a change, and a frame asked for without any notify, damage nothing.
  pane->update([](TerminalPaneView&, TerminalPaneView::Cx& cx) { cx.notify(); });
  EXPECT_TRUE(next_frame().empty());
  EXPECT_TRUE(next_frame().empty());
  window.build_frame();  // a whole rebuild of an unchanged window
  EXPECT_TRUE(window.take_damage().empty());
}

TEST_F(PaneDamage, ANewLineDamagesTheCursorsOldAndNewRowsAndScrollingEveryRow) {
  push("\r\n", 4);
  std::vector<Rect> damage = next_frame();
  ASSERT_FALSE(damage.empty());
  auto [top0, bottom0] = row_band(0);
  auto [top1, bottom1] = row_band(1);
  (void)bottom0;
  (void)top1;
  for (const Rect& r : damage) {
    EXPECT_GE(r.y, top0 - 3);
    EXPECT_LE(r.bottom(), bottom1 + 3);
  }

  // Output that scrolls the screen moves every row: the whole grid is damaged.
  const int rows = view().rows();
  std::string lines;
  for (int i = 0; i < rows + 2; ++i) lines += "line " + std::to_string(i) + "\r\n";
  push(lines, 4 + lines.size());
  damage = next_frame();
  float covered = 0;
  for (const Rect& r : damage) covered += r.height;
  EXPECT_GE(covered, line_height() * float(rows - 1));
  EXPECT_EQ(window_renders, 0);
}

TEST_F(PaneDamage, ShapedRowsAreKeptUntilTheyChange) {
  QImage img = paint(std::nullopt, blank());
  const uint64_t shaped = renderer.shaped_glyph_rows();
  img = paint(std::nullopt, img);
  EXPECT_EQ(renderer.shaped_glyph_rows(), shaped) << "unchanged rows were shaped again";
  push("y", 3);
  next_frame();
  img = paint(std::nullopt, img);
  EXPECT_EQ(renderer.shaped_glyph_rows(), shaped + 1);  // row 0 only
}

}  // namespace
}  // namespace wexl::ui::panetest
