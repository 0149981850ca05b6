// The grid a pane asks its session for, from the box the layout gives it, and the size changes
// the drawing sends.

#include <gtest/gtest.h>

#include "ui/pane/pane_window.h"

namespace wexl::ui::panetest {
namespace {

TEST(PaneMetrics, LineHeightAndCellWidthByFontSize) {
  struct Case {
    float font, line, cell;
  } cases[] = {
      {9, 12, 5.436f},   {13, 18, 7.852f}, {14, 19, 8.456f},
      {28, 39, 16.912f}, {8, 12, 5.0f},  // below the smallest size both floors hold
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(pane_line_height(c.font), c.line) << c.font;
    EXPECT_FLOAT_EQ(pane_cell_width(c.font), c.cell) << c.font;
  }
}

class PaneGridFit : public PaneWindowFixture {
 protected:
  PaneGridFit() : PaneWindowFixture(kMeasurer) {}
};

// Boxes as the window's layout gives them at 1280 by 820: the title bar is 38 high, the sidebar
// 264 wide, the inspector 260, a split pane's header 24.
TEST(PaneGridFitBox, FitsTheBoxLessItsPadding) {
  struct Case {
    const char* what;
    Size box;
    float font = 13;
    GridSize expect;
  } cases[] = {
      {.what = "beside the sidebar", .box = {1016, 782}, .expect = {126, 42}},
      {.what = "sidebar hidden", .box = {1280, 782}, .expect = {159, 42}},
      {.what = "both panels", .box = {756, 782}, .expect = {93, 42}},
      {.what = "font 14", .box = {1016, 782}, .font = 14, .expect = {117, 40}},
      // Half of a split to the right, the first half losing a pixel to the divider.
      {.what = "half a split", .box = {507, 758}, .expect = {61, 41}},
      // The pane's own floors, 120 / 7.852 and 60 / 18 (120 / 16.912 at 28 px).
      {.what = "tiny box", .box = {10, 10}, .expect = {15, 3}},
      {.what = "narrow, font 28", .box = {36, 782}, .font = 28, .expect = {7, 19}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_grid(c.font, c.box), c.expect) << c.what;
}

TEST_F(PaneGridFit, DrawingSendsOneResizeEachTimeTheFitChanges) {
  frame();
  EXPECT_EQ(view().cols(), 126);
  EXPECT_EQ(view().rows(), 42);
  ASSERT_EQ(io.queued.size(), 1u);
  EXPECT_EQ(io.queued[0], resize_of(session, 126, 42));
  frame();
  EXPECT_EQ(io.queued.size(), 1u);  // the same fit sends nothing

  window.set_content_size({1280, 782});  // the sidebar hidden
  frame();
  frame();
  ASSERT_EQ(io.queued.size(), 2u);
  EXPECT_EQ(io.queued[1], resize_of(session, 159, 42));
  EXPECT_EQ(screen_size(), (GridSize{159, 42}));
}

TEST_F(PaneGridFit, ANarrowWindowGetsTheSmallestGridOnce) {
  window.set_content_size({36, 782});
  set([](TerminalPaneView& p) { p.font_size = 28; });
  frame();
  frame();  // 10 columns fit; the pane keeps asking and keeps its floor
  ASSERT_EQ(io.queued.size(), 1u);
  EXPECT_EQ(io.queued[0], resize_of(session, 20, 19));
  EXPECT_EQ(screen_size(), (GridSize{20, 19}));
}

}  // namespace
}  // namespace wexl::ui::panetest
