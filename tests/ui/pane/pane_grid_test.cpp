// The grid a pane asks its session for, from the window's size and the pane's share of it, and
// the size changes the drawing sends.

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

TEST_F(PaneGridFit, FitsTheWindowPanelsAndShares) {
  struct Case {
    const char* what;
    Size window;
    float font = 13;
    bool sidebar = true, inspector = false;
    float width_share = 1, height_share = 1, top_offset = 0, header_height = 0;
    GridSize expect;
  } cases[] = {
      {.what = "default window", .window = {1280, 820}, .expect = {126, 42}},
      {.what = "sidebar hidden", .window = {1280, 820}, .sidebar = false, .expect = {159, 42}},
      {.what = "both panels", .window = {1280, 820}, .inspector = true, .expect = {93, 42}},
      {.what = "font 14", .window = {1280, 820}, .font = 14, .expect = {117, 40}},
      // A window narrower than the panels still sizes against 200 px: 176 / 16.912.
      {.what = "narrow, font 28", .window = {300, 820}, .font = 28, .expect = {10, 19}},
      {.what = "tiny window", .window = {10, 10}, .expect = {22, 4}},  // 176 / 7.852, 84 / 18
      // The pane's own floors: 120 / 7.852 and 60 / 18.
      {.what = "thin share",
       .window = {1280, 820},
       .width_share = 0.1f,
       .height_share = 0.05f,
       .expect = {15, 3}},
      {.what = "half a split",
       .window = {1280, 820},
       .width_share = 0.5f,
       .height_share = 0.5f,
       .top_offset = 30,
       .header_height = 28,
       .expect = {61, 18}},  // (508 - 24) / 7.852; (752 / 2 - 28 - 16) / 18
  };
  for (const Case& c : cases) {
    set([&](TerminalPaneView& p) {
      p.font_size = c.font;
      p.sidebar_visible = c.sidebar;
      p.inspector_visible = c.inspector;
      p.width_share = c.width_share;
      p.height_share = c.height_share;
      p.top_offset = c.top_offset;
      p.header_height = c.header_height;
    });
    EXPECT_EQ(fit_grid(view(), c.window), c.expect) << c.what;
  }
}

TEST_F(PaneGridFit, DrawingSendsOneResizeEachTimeTheFitChanges) {
  frame();
  EXPECT_EQ(view().cols(), 126);
  EXPECT_EQ(view().rows(), 42);
  ASSERT_EQ(io.queued.size(), 1u);
  EXPECT_EQ(io.queued[0], resize_of(session, 126, 42));
  frame();
  EXPECT_EQ(io.queued.size(), 1u);  // the same fit sends nothing

  set([](TerminalPaneView& p) { p.sidebar_visible = false; });
  frame();
  frame();
  ASSERT_EQ(io.queued.size(), 2u);
  EXPECT_EQ(io.queued[1], resize_of(session, 159, 42));
  EXPECT_EQ(screen_size(), (GridSize{159, 42}));
}

TEST_F(PaneGridFit, ANarrowWindowGetsTheSmallestGridOnce) {
  window.set_content_size({300, 820});
  set([](TerminalPaneView& p) { p.font_size = 28; });
  frame();
  frame();  // 10 columns fit; the pane keeps asking and keeps its floor
  ASSERT_EQ(io.queued.size(), 1u);
  EXPECT_EQ(io.queued[0], resize_of(session, 20, 19));
  EXPECT_EQ(screen_size(), (GridSize{20, 19}));
}

}  // namespace
}  // namespace wexl::ui::panetest
