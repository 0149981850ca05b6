// A pane painted offscreen: pixels sampled at the rectangles the layout computed for its cells,
// its cursor and its live-screen button.

#include <gtest/gtest.h>

#include "tests/ui/gui_app.h"
#include "ui/kit/qt_render.h"
#include "ui/pane/pane_window.h"

// fontconfig keeps its caches until exit; those are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace wexl::ui::panetest {
namespace {

struct WithRenderer {
  WithRenderer() { gui_app(); }
  Renderer renderer;
};

class PaneRender : public WithRenderer, public PaneWindowFixture {
 protected:
  PaneRender() : PaneWindowFixture(renderer) {
    window.set_content_size({400, 182});  // 47 by 9 cells
  }

  void use_theme(const Theme& t) {
    set([&](TerminalPaneView& p) { p.theme = t; });
  }
  RgbaImage paint() {
    frame();
    return renderer.render(window);
  }
  uint32_t word(int n) const { return 0xFF000000u | view().theme.words[size_t(n)]; }
  static uint32_t at(const RgbaImage& img, Point p) { return img.at(int(p.x), int(p.y)); }
  uint32_t cell_pixel(const RgbaImage& img, int row, int col) const {
    return at(img, centre(cell(row, col)));
  }
};

TEST_F(PaneRender, ColouredCellsTheCursorAndThePaneBackgroundInBothThemes) {
  struct Case {
    const Theme* theme;
    uint32_t red;
  } cases[] = {{&light_theme(), 0xFFCF222E}, {&dark_theme(), 0xFFF85149}};
  push("\x1b[41m   \x1b[0m", 0);
  window.focus(view().focus_handle());
  for (const Case& c : cases) {
    use_theme(*c.theme);
    RgbaImage img = paint();
    ASSERT_EQ(view().cols(), 47);
    for (int col = 0; col < 3; ++col) EXPECT_EQ(cell_pixel(img, 0, col), c.red) << col;
    EXPECT_EQ(cell_pixel(img, 0, 3), word(16));  // the focused cursor, a whole block
    EXPECT_EQ(cell_pixel(img, 0, 4), word(0));
    EXPECT_EQ(cell_pixel(img, 8, 46), word(0));
    EXPECT_EQ(img.at(2, 2), word(0));  // the padding
  }
}

TEST_F(PaneRender, AnUnfocusedSplitPaneOrOneWithoutTheKeysDrawsAWordSixCursor) {
  // 12161F is word 0 of the dark set: a cell on it shows the pane's own background.
  push("\x1b[48;2;18;22;31m  \x1b[0m", 0);
  set([](TerminalPaneView& p) {
    p.in_split = true;
    p.is_focused_pane = false;
  });
  RgbaImage img = paint();
  EXPECT_EQ(img.at(2, 2), word(1));
  EXPECT_EQ(cell_pixel(img, 0, 0), word(1));
  EXPECT_EQ(cell_pixel(img, 0, 1), word(1));
  EXPECT_EQ(cell_pixel(img, 0, 2), word(6));
  EXPECT_EQ(cell_pixel(img, 3, 10), word(1));

  // The focused pane of a split keeps word 0 and, while the keys go to it, the word 16 cursor.
  set([](TerminalPaneView& p) { p.is_focused_pane = true; });
  window.focus(view().focus_handle());
  img = paint();
  EXPECT_EQ(cell_pixel(img, 0, 0), word(0));
  EXPECT_EQ(cell_pixel(img, 0, 2), word(16));

  // While another place of the window takes the keys (a filter, a draft), its cursor is the
  // word 6 block of a pane that typing does not reach; its background stays word 0.
  FocusHandle elsewhere;
  window.focus(elsewhere);
  img = paint();
  EXPECT_EQ(cell_pixel(img, 0, 0), word(0));
  EXPECT_EQ(cell_pixel(img, 0, 2), word(6));
}

TEST_F(PaneRender, TheLiveScreenButtonAndItsHover) {
  push(std::string(40, '\n'), 0);  // blank lines, so no glyph can match a colour sampled below
  frame();
  wheel(3, ScrollUnit::Lines);
  RgbaImage img = paint();
  auto b = window.bounds_of("btn-scroll-bottom");
  ASSERT_TRUE(b);
  EXPECT_EQ(img.at(int(b->x) + 3, int(b->y) + 3), word(5));
  EXPECT_EQ(img.at(int(b->x + b->width / 2), int(b->y)), word(7));  // the top border
  EXPECT_EQ(img.at(int(b->right()) + 2, int(b->y) + 3), word(0));
  // No cursor is drawn while scrolled back.
  for (int row = 0; row < 9; ++row) {
    for (int col = 0; col < 47; ++col) EXPECT_NE(cell_pixel(img, row, col), word(16));
  }

  window.mouse_move(centre(*b), {});
  img = paint();
  EXPECT_EQ(img.at(int(b->x) + 3, int(b->y) + 3), word(6));
  EXPECT_EQ(window.cursor(), Cursor::PointingHand);
}

TEST_F(PaneRender, APaneWithoutOutputShowsItsLabelAndNoCursor) {
  RgbaImage img = paint();
  const Rect pane = pane_box().bounds;
  int cursor_pixels = 0, text_pixels = 0;
  for (int y = int(pane.y); y < int(pane.bottom()); ++y) {
    for (int x = int(pane.x); x < int(pane.right()); ++x) {
      cursor_pixels += img.at(x, y) == word(16);
      text_pixels += img.at(x, y) != word(0);
    }
  }
  EXPECT_EQ(cursor_pixels, 0);
  EXPECT_GT(text_pixels, 0);  // "Starting Shell in /work…" in word 10
  EXPECT_EQ(pane_box().children.at(0).lines.at(0), "Starting Shell in /work…");
  EXPECT_EQ(window.root()->children[0].children[0].style.text.color, rgb(view().theme.words[10]));
}

}  // namespace
}  // namespace wexl::ui::panetest
