/*
 * Renders small element trees offscreen and checks single pixels of the result, read as
 * 0xAARRGGBB. Each fixture test gets a fresh Renderer and a 100×60 WindowCore. draw() puts the
 * test's subtree under a white full-size root, builds the frame and rasterises it, so any
 * unpainted pixel reads 0xFFFFFFFF. at() pins boxes at absolute positions, so expected coordinates
 * follow from inset and size. The renderer lives for the whole test, so its svg and image caches
 * can be counted across draws, and pointer moves sent to the core show in the next draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/ui/gui_app.h"
#include "ui/kit/entity.h"
#include "ui/kit/qt_app.h"
#include "ui/kit/qt_render.h"

// fontconfig keeps its caches until exit; those are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;

// Channel extractors for those pixels: for 0xFFFF0000, red gives 255 and green and blue give 0.
int red(uint32_t p) { return (p >> 16) & 0xff; }
int green(uint32_t p) { return (p >> 8) & 0xff; }
int blue(uint32_t p) { return p & 0xff; }

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_app();
    renderer =
        std::make_unique<Renderer>(std::make_shared<DirectoryAssetSource>(WEXL_UI_TEST_DATA));
    core = std::make_unique<WindowCore>(*renderer);
    // Every probed coordinate and every pixel loop below stays within this 100×60 content.
    core->set_content_size({100, 60});
  }

  // The builder is copied into the callback so the callback does not refer to this parameter after
  // draw returns. build_frame runs before render so the image reflects the newly installed tree.
  RgbaImage draw(std::function<Element()> children) {
    core->set_render([children](WindowCore&) {
      Element root = div({.width = full(), .height = full(), .background = rgb(0xFFFFFF)});
      root.children.push_back(children());
      return root;
    });
    core->build_frame();
    return renderer->render(*core);
  }

  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<WindowCore> core;
};

// Overwrites the size, position and inset of the given style and keeps its other fields; at(10,
// 10, 40, 20) covers columns 10 to 49 and rows 10 to 29.
Style at(float x, float y, float w, float h, Style s = {}) {
  s.width = px(w);
  s.height = px(h);
  s.position = Position::Absolute;
  s.inset = {.top = px(y), .left = px(x)};
  return s;
}

// On the 10..49 × 10..29 box, the 4 px left border fills columns 10 to 13, so 13 is blue and 14
// red. The 2 px top border fills rows 10 and 11. With zero right and bottom widths, column 49 and
// row 29 keep the background, and column 50 lies outside.
TEST_F(RenderTest, BackgroundAndPerSideBorders) {
  RgbaImage img = draw([] {
    return div(at(10, 10, 40, 20,
                  {.border = {.top = 2, .right = 0, .bottom = 0, .left = 4},
                   .border_color = rgb(0x0000FF),
                   .background = rgb(0xFF0000)}));
  });
  struct Pixel {
    int x, y;
    uint32_t expect;
  } pixels[] = {
      {5, 5, 0xFFFFFFFF},                                                // outside
      {30, 20, 0xFFFF0000},                                              // background
      {11, 20, 0xFF0000FF},                                              // left border, 4 px
      {13, 20, 0xFF0000FF}, {14, 20, 0xFFFF0000}, {30, 11, 0xFF0000FF},  // top border, 2 px
      {30, 12, 0xFFFF0000}, {49, 20, 0xFFFF0000},                        // no right border
      {30, 29, 0xFFFF0000},                                              // no bottom border
      {50, 20, 0xFFFFFFFF},
  };
  for (const Pixel& p : pixels) {
    EXPECT_EQ(img.at(p.x, p.y), p.expect) << p.x << "," << p.y;
  }
}

// With a 12 px radius the outer corner pixel (10,10) falls outside the arc, while column 30 of the
// top row lies on the straight border.
TEST_F(RenderTest, RoundedCornersLeaveTheCornerPixelUnpainted) {
  RgbaImage img = draw([] {
    return div(at(10, 10, 40, 40,
                  {.border = all_sides(2),
                   .border_color = rgb(0x0000FF),
                   .radius = 12,
                   .background = rgb(0xFF0000)}));
  });
  EXPECT_EQ(img.at(10, 10), 0xFFFFFFFFu);  // the corner is cut away
  EXPECT_EQ(img.at(30, 10), 0xFF0000FFu);  // the straight part of the top border
  EXPECT_EQ(img.at(30, 30), 0xFFFF0000u);
}

// The hidden parent spans 10..29 and its 40 px child would reach 49, so x=35 or y=35 reads white.
// The visible parent spans 60..79 × 10..29, and its 30 px child reaches 89 × 39, so (85,35) shows
// green.
TEST_F(RenderTest, OverflowHiddenClipsChildrenAndVisibleDoesNot) {
  RgbaImage img = draw([] {
    return div(
        {.width = full(), .height = full()},
        {div(at(10, 10, 20, 20, {.overflow_x = Overflow::Hidden, .overflow_y = Overflow::Hidden}),
             {div(at(0, 0, 40, 40, {.background = rgb(0x00FF00)}))}),
         div(at(60, 10, 20, 20), {div(at(0, 0, 30, 30, {.background = rgb(0x00FF00)}))})});
  });
  EXPECT_EQ(img.at(20, 20), 0xFF00FF00u);
  EXPECT_EQ(img.at(35, 20), 0xFFFFFFFFu);  // clipped
  EXPECT_EQ(img.at(20, 35), 0xFFFFFFFFu);
  EXPECT_EQ(img.at(85, 35), 0xFF00FF00u);  // overflow visible
}

// A label narrower than its text: with overflow hidden no ink passes its right edge (a close
// button beside it stays clear); with overflow visible the text runs on.
TEST_F(RenderTest, OverflowHiddenClipsAnElementsOwnText) {
  // The label spans columns 10 to 29, and eight 16 px M's are wider than that, so with Hidden all
  // ink must stay left of column 30.
  for (Overflow o : {Overflow::Hidden, Overflow::Visible}) {
    RgbaImage img = draw([o] {
      return text("MMMMMMMM", at(10, 10, 20, 20,
                                 {.overflow_x = o,
                                  .overflow_y = o,
                                  .text = {.color = rgb(0x000000), .size = 16, .nowrap = true}}));
    });
    int inside = 0, beyond = 0;
    for (int y = 0; y < 60; ++y) {
      // A pixel counts as ink when its red channel is below 200. The white background has 255 and
      // the text is black, so faint anti-aliased edges are left out.
      for (int x = 0; x < 100; ++x) (x < 30 ? inside : beyond) += red(img.at(x, y)) < 200;
    }
    EXPECT_GT(inside, 20);
    if (o == Overflow::Hidden) {
      EXPECT_EQ(beyond, 0);
    } else {
      EXPECT_GT(beyond, 20);
    }
  }
}

// A thin plus in boxes of fractional size and place: both bars keep a full-colour run as long
// as the mark is wide (7 / 12 of the box), whatever the offset. (The sizes rasterise to an odd
// number of pixels, which puts the centre strokes on whole pixels.)
TEST_F(RenderTest, ThinStrokesSurviveFractionalBoxes) {
  for (float size : {12.5f, 14.5f}) {
    for (float off : {0.0f, 0.25f, 0.5f, 0.75f}) {
      SCOPED_TRACE(::testing::Message() << "size " << size << " offset " << off);
      RgbaImage img =
          draw([=] { return svg("plus.svg", rgb(0x0000FF), at(10 + off, 20 + off, size, size)); });
      // The longest runs of full-colour pixels along rows and along columns.
      int longest_row = 0, longest_column = 0;
      // a is the row for the row run and the column for the column run. Only exact 0xFF0000FF
      // counts, so one blended pixel ends a run.
      for (int a = 0; a < 60; ++a) {
        int row_run = 0, column_run = 0;
        for (int b = 0; b < 60; ++b) {
          row_run = img.at(b, a) == 0xFF0000FFu ? row_run + 1 : 0;
          column_run = img.at(a, b) == 0xFF0000FFu ? column_run + 1 : 0;
          longest_row = std::max(longest_row, row_run);
          longest_column = std::max(longest_column, column_run);
        }
      }
      // Bar length with one pixel of slack: 12.5 × 14 / 24 ≈ 7.29 truncates to 7, giving 6. For
      // 14.5 the result is 8.46, giving 7.
      int bar = static_cast<int>(size * 14 / 24) - 1;
      EXPECT_GE(longest_row, bar);
      EXPECT_GE(longest_column, bar);
    }
  }
}

TEST_F(RenderTest, OpacityBlendsWithWhatIsBelow) {
  RgbaImage img =
      draw([] { return div(at(10, 10, 20, 20, {.background = rgb(0x000000), .opacity = 0.5f})); });
  // Black at half opacity over white gives red near 255 × 0.5 = 127.5; the tolerance of 2 absorbs
  // rounding.
  EXPECT_NEAR(red(img.at(20, 20)), 128, 2);
}

TEST_F(RenderTest, SvgIsTintedWithOneColourAndCachedBySizeAndColour) {
  RgbaImage img = draw([] { return svg("half.svg", rgb(0x00FF00), at(10, 10, 24, 24)); });
  EXPECT_EQ(img.at(14, 20), 0xFF00FF00u);  // painted half takes the tint
  EXPECT_EQ(img.at(30, 20), 0xFFFFFFFFu);  // transparent half stays transparent
  // A repeat draw of the same file, size and colour leaves one cache entry; changing only the
  // colour adds a second.
  draw([] { return svg("half.svg", rgb(0x00FF00), at(10, 10, 24, 24)); });
  EXPECT_EQ(renderer->cached_svgs(), 1u);
  img = draw([] { return svg("half.svg", rgb(0xFF0000), at(10, 10, 24, 24)); });
  EXPECT_EQ(img.at(14, 20), 0xFFFF0000u);
  EXPECT_EQ(renderer->cached_svgs(), 2u);
  draw([] { return svg("missing.svg", rgb(0xFF0000), at(10, 10, 24, 24)); });  // no crash
}

TEST(DirectoryAssetSource, ListsFilesByPrefixAndLoadsCopiesThatOutliveTheCall) {
  DirectoryAssetSource dir(WEXL_UI_TEST_DATA);
  // The expected listing is in name order, and the empty prefix matches every file in the test
  // data directory.
  EXPECT_EQ(dir.list("red."),
            (std::vector<std::string>{"red.gif", "red.jpg", "red.png", "red.webp"}));
  EXPECT_EQ(dir.list("").size(), 6u);
  EXPECT_TRUE(dir.list("nothing").empty());
  std::optional<AssetBytes> copy;
  {
    // The copy is taken inside this block, so it must stay readable after the loaded bytes go out
    // of scope. Paths climbing with .. or starting with / must be refused.
    auto bytes = dir.load("half.svg");
    ASSERT_TRUE(bytes);
    copy = bytes;
  }
  EXPECT_TRUE(copy->view().starts_with("<svg"));
  EXPECT_FALSE(dir.load("../data/half.svg"));
  EXPECT_FALSE(dir.load("/half.svg"));
}

TEST_F(RenderTest, ImagesOfEachFormatAreDecodedAndScaled) {
  // Each file is scaled into a 16 px box and probed at its centre; the loose channel bounds allow
  // for lossy formats. Four distinct files leave four cache entries.
  for (const char* name : {"red.png", "red.jpg", "red.webp", "red.gif"}) {
    SCOPED_TRACE(name);
    RgbaImage img = draw([name] { return image(name, at(10, 10, 16, 16)); });
    uint32_t p = img.at(18, 18);
    EXPECT_GE(red(p), 240);
    EXPECT_LE(green(p), 20);
    EXPECT_LE(blue(p), 20);
    EXPECT_EQ(img.at(30, 30), 0xFFFFFFFFu);
  }
  EXPECT_EQ(renderer->cached_images(), 4u);
  // An svg drawn as an image keeps its own colours.
  RgbaImage img = draw([] { return image("half.svg", at(10, 10, 24, 24)); });
  EXPECT_EQ(img.at(14, 20), 0xFF000000u);
  EXPECT_EQ(img.at(30, 20), 0xFFFFFFFFu);
  // asset_size reports the 4×4 source size, not the 16 px drawn size.
  EXPECT_EQ(renderer->asset_size("red.png"), (Size{4, 4}));
}

TEST_F(RenderTest, TextIsDrawnInItsColourAndMenloFallsBackToMonospace) {
  // The text child has no style of its own and takes colour, size and family from the parent's
  // text style. Equal widths for narrow and wide letters at the end show that the family resolved
  // to a fixed-width font.
  RgbaImage img = draw([] {
    return div(at(0, 0, 100, 30, {.text = {.color = rgb(0x000000), .size = 16, .family = "Menlo"}}),
               {text("MMMM")});
  });
  int dark = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 100; ++x) dark += red(img.at(x, y)) < 100;
  }
  EXPECT_GT(dark, 20);
  EXPECT_EQ(red(img.at(90, 15)), 255);  // beyond the text
  FontSpec menlo{"Menlo", 13, 400};
  EXPECT_GT(renderer->width("iiii", menlo), 0);
  EXPECT_EQ(renderer->width("iiii", menlo), renderer->width("MMMM", menlo));
}

TEST_F(RenderTest, HoverStyleShowsUnderThePointer) {
  auto tree = [] {
    return div(at(10, 10, 20, 20, {.background = rgb(0xFF0000)}))
        .with_hover({.background = rgb(0x0000FF)});
  };
  EXPECT_EQ(draw(tree).at(20, 20), 0xFFFF0000u);
  // (15,15) lies inside the 10..29 box, so the next draw picks up the hover background.
  core->mouse_move({15, 15}, {});
  EXPECT_EQ(draw(tree).at(20, 20), 0xFF0000FFu);
}

// The control is inset 40 inside a group spanning 10..69, so it covers 50..69 × 10..29. At (90,50)
// the pointer is outside the group. At (15,15) it is in the group but left of the control, and the
// group hover alone raises the control's opacity.
TEST_F(RenderTest, GroupHoverShowsAHiddenControlWhileThePointerIsOverTheGroup) {
  auto tree = [] {
    return div(at(10, 10, 60, 20),
               {div(at(40, 0, 20, 20, {.background = rgb(0x00FF00), .opacity = 0}))
                    .with_group_hover("tab-grp-1", {.opacity = 1})})
        .with_group("tab-grp-1");
  };
  core->mouse_move({90, 50}, {});
  EXPECT_EQ(draw(tree).at(60, 20), 0xFFFFFFFFu);
  core->mouse_move({15, 15}, {});  // over the group, not over the control
  EXPECT_EQ(draw(tree).at(60, 20), 0xFF00FF00u);
}

TEST_F(RenderTest, CellGridPaintsRunBackgroundsOnTheCellGrid) {
  auto grid = std::make_shared<CellGrid>();
  grid->cell_width = 10;
  grid->line_height = 20;
  grid->font_size = 13;
  // "a", then a wide character covering columns 1 and 2, then "b" on green at column 3.
  grid->rows = {{{"a", rgb(0x000000), std::nullopt, false},
                 {"\xe7\x95\x8c", rgb(0x000000), std::nullopt, false},
                 {"b", rgb(0x000000), rgb(0x00FF00), true}},
                {{"  ", rgb(0x000000), rgb(0xFF0000), false}}};
  // With 10 px cells and 20 px lines, "b" in column 3 spans x 30..39 over rows 0..19, so 31 and 38
  // read green while 29 and 41 read white. The two-space run in the second row fills two cells, x
  // 0..19 over rows 20..39.
  RgbaImage img = draw([grid] { return cell_grid(grid, at(0, 0, 100, 40)); });
  EXPECT_EQ(img.at(31, 1), 0xFF00FF00u);
  EXPECT_EQ(img.at(38, 18), 0xFF00FF00u);
  EXPECT_EQ(img.at(29, 1), 0xFFFFFFFFu);
  EXPECT_EQ(img.at(41, 1), 0xFFFFFFFFu);
  EXPECT_EQ(img.at(0, 21), 0xFFFF0000u);  // second row, two cells
  EXPECT_EQ(img.at(19, 39), 0xFFFF0000u);
  EXPECT_EQ(img.at(20, 30), 0xFFFFFFFFu);
}

TEST_F(RenderTest, CellGridGlyphsStayOnTheirCells) {
  // Ten bars drawn as one run: the last one must land in the tenth cell whatever the advance of
  // the fallback font, and a bar after a wide character starts two cells further on.
  auto grid = std::make_shared<CellGrid>();
  grid->cell_width = 9;
  grid->line_height = 20;
  grid->font_size = 16;
  grid->rows = {{{"||||||||||", rgb(0x000000), std::nullopt, false}},
                {{"\xe7\x95\x8c|", rgb(0x000000), std::nullopt, false}}};
  // Cell n spans columns 9n to 9n+8, so ten cells end at 89. In the second row the wide character
  // takes cells 0 and 1, putting the bar in 18..26.
  RgbaImage img = draw([grid] { return cell_grid(grid, at(0, 0, 100, 40)); });
  // Half-open ranges [x0,x1) × [y0,y1); returns true at the first pixel whose red channel is below
  // 128.
  auto dark_in = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (red(img.at(x, y)) < 128) return true;
      }
    }
    return false;
  };
  for (int cell = 0; cell < 10; ++cell) {
    EXPECT_TRUE(dark_in(cell * 9, cell * 9 + 9, 0, 20)) << "cell " << cell;
  }
  EXPECT_FALSE(dark_in(90, 100, 0, 20));
  EXPECT_TRUE(dark_in(18, 27, 20, 40));  // the bar in cell 2
  EXPECT_FALSE(dark_in(27, 40, 20, 40));
}

struct Counter {
  int value = 0;
};

TEST(ApplicationTest, RunLoopOpensTheWindowAppliesBackgroundWorkAndQuits) {
  Application& app = gui_app();
  std::optional<Entity<Counter>> root;
  int renders = 0;
  int seen_in_frame = -1;
  std::thread::id main_thread = std::this_thread::get_id();
  std::thread::id applied_on;
  // The background work returns 41, and the apply step stores 42 on the thread that called run and
  // notifies. A repeating 8 ms check, kept alive while it returns true, quits once a rendered
  // frame has seen 42. The 5 s timer quits regardless, so a frame that never comes cannot hang the
  // test.
  app.run([&](Application& a) {
    root = Entity<Counter>::create(a.app(), {});
    WindowCore& window = **a.open_window({.size = {320, 200}, .title = "wexl"}, [&](WindowCore& w) {
      w.set_render([&](WindowCore&) {
        ++renders;
        seen_in_frame = root->read().value;
        return div({.width = full(), .height = full(), .background = rgb(0x202020)});
      });
    });
    EXPECT_EQ(window.content_size(), (Size{320, 200}));
    run_in_background_then(
        a.app(), root->downgrade(), [] { return 41; },
        [&](Counter& c, Context<Counter>& cx, int v) {
          applied_on = std::this_thread::get_id();
          c.value = v + 1;
          cx.notify();
          // Quit once the notified frame has been drawn.
          run_every(a.app().foreground(), 8ms, [&] {
            if (seen_in_frame != 42) return true;
            a.quit();
            return false;
          });
        });
    a.app().foreground()->post_after(5s, [&] { a.quit(); });  // never hang
  });
  EXPECT_EQ(applied_on, main_thread);
  EXPECT_EQ(seen_in_frame, 42);
  EXPECT_GE(renders, 1);
  EXPECT_NE(app.window(), nullptr);
}

}  // namespace
}  // namespace wexl::ui
