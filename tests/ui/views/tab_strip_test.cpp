// The tab strip on the offscreen renderer: a tab that becomes active is scrolled into the strip
// however it became active, a long title stops before the gap of its close button, and the plus
// marks of the new-session button and the sidebar's "New session" rows are drawn whole in their
// colours. Pixels are sampled at the rectangles the layout computed.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/ui/views/frame_fixture.h"
#include "ui/assets/wexl_assets.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui {
namespace {

class TabStripTest : public FrameTest {
 protected:
  TabStripTest() { renderer.set_assets(std::make_shared<WexlAssets>()); }

  RgbaImage frame() {
    window.build_frame();
    return renderer.render(window);
  }
  static uint32_t at(const RgbaImage& img, int x, int y) { return img.at(x, y) & 0xffffff; }

  // Ten one-pane tabs of shell sessions in one project, the first active.
  void ten_tabs() {
    for (int i = 0; i < 10; ++i) {
      std::string id = "ses_t" + std::to_string(i);
      add_session(id.c_str(), "shell " + std::to_string(i), "/work/strip");
      add_tab({id.c_str()});
    }
    act([](WorkspaceView& w, auto&) { w.active_tab = 0; });
  }

  // The active tab lies wholly inside the strip.
  void expect_active_inside() {
    ASSERT_TRUE(v().active_tab);
    size_t i = *v().active_tab;
    Rect tab = bounds(fmt::format("tab-{}-{}", i, v().tabs[i].focused.str()));
    Rect strip = bounds("tab-strip-scroll");
    EXPECT_GE(tab.x, strip.x) << "tab " << i;
    EXPECT_LE(tab.right(), strip.right()) << "tab " << i;
  }
};

TEST_F(TabStripTest, ATabThatBecomesActiveIsScrolledIntoTheStrip) {
  ten_tabs();
  Rect strip = bounds("tab-strip-scroll");
  ASSERT_GT(bounds("tab-9-ses_t9").right(), strip.right());  // the strip overflows

  // ⌃Tab and ⌃⇧Tab all the way round, both ways.
  for (bool back : {false, true}) {
    for (int step = 0; step < 11; ++step) {
      key("tab", {.control = true, .shift = back});
      expect_active_inside();
    }
  }
  // A press on a session row of the sidebar.
  key("tab", {.control = true, .shift = true});  // tab 9: the strip shows its end
  press("row-ses_t1");
  EXPECT_EQ(v().active_tab, 1u);
  expect_active_inside();
  // A tab that an event or a launch opens and makes active.
  act([&](WorkspaceView& w, auto&) {
    w.tabs.push_back(WorkspaceTab{SplitNode::leaf(sid("ses_new")), sid("ses_new")});
    w.active_tab = w.tabs.size() - 1;
  });
  expect_active_inside();
}

TEST_F(TabStripTest, TheWheelMayScrollTheActiveTabAwayUntilAnotherBecomesActive) {
  ten_tabs();
  Rect strip = bounds("tab-strip-scroll");
  float first = bounds("tab-0-ses_t0").x;
  window.scroll(
      ScrollEvent{.position = {strip.x + 40, 19}, .delta = {0, -30}, .unit = ScrollUnit::Lines});
  EXPECT_LT(bounds("tab-0-ses_t0").right(), strip.x);  // stays scrolled away across frames
  key("tab", {.control = true});
  expect_active_inside();
  key("tab", {.control = true, .shift = true});
  EXPECT_EQ(bounds("tab-0-ses_t0").x, first);
}

// The tab's background behind the label's end, the 8 px gap and the close button: the text ends
// at the gap whether or not the close button shows, and the button holds only its own ×.
TEST_F(TabStripTest, ALongTitleStopsBeforeTheCloseButtonsGap) {
  const std::string title(80, 'W');
  add_session("ses_a", title);
  add_session("ses_b", title);
  add_tab({"ses_a"});
  add_tab({"ses_b"});
  act([](WorkspaceView& w, auto&) { w.active_tab = 0; });
  struct Case {
    const char* suffix;
    bool hovered;
    size_t background;  // theme word
  };
  for (Appearance a : {Appearance::Dark, Appearance::Light}) {
    window.set_appearance(a);
    const auto& w = (a == Appearance::Dark ? dark_theme() : light_theme()).words;
    for (const Case& c : {Case{"0-ses_a", false, 0}, Case{"0-ses_a", true, 0},
                          Case{"1-ses_b", false, 3}, Case{"1-ses_b", true, 4}}) {
      SCOPED_TRACE(::testing::Message() << c.suffix << (c.hovered ? " hovered" : "") << " dark "
                                        << (a == Appearance::Dark));
      Rect tab = bounds(std::string("tab-") + c.suffix);
      Rect label = bounds(std::string("tab-label-") + c.suffix);
      Rect close = bounds(std::string("tab-x-") + c.suffix);
      EXPECT_EQ(close.right(), tab.right() - 1 - 8);  // right border, 8 px padding
      EXPECT_LE(label.right(), close.x - 8);
      window.mouse_move(c.hovered ? Point{tab.x + 4, tab.y + 4} : Point{640, 600}, {});
      RgbaImage img = frame();
      const uint32_t bg = w[c.background], cross = w[10];
      int label_ink = 0;
      for (int y = static_cast<int>(tab.y) + 1; y < static_cast<int>(tab.bottom()) - 1; ++y) {
        for (int x = static_cast<int>(label.right()) - 16; x < static_cast<int>(label.right());
             ++x) {
          label_ink += at(img, x, y) != bg;
        }
        for (int x = static_cast<int>(label.right()); x < static_cast<int>(close.x); ++x) {
          ASSERT_EQ(at(img, x, y), bg) << x << "," << y;
        }
        for (int x = static_cast<int>(close.x); x < static_cast<int>(close.right()); ++x) {
          uint32_t p = at(img, x, y);
          if (!c.hovered) {
            ASSERT_EQ(p, bg) << x << "," << y;
            continue;
          }
          // Only blends of the background and the ×'s colour, never the text's.
          for (int shift : {0, 8, 16}) {
            int got = (p >> shift) & 0xff, lo = (bg >> shift) & 0xff, hi = (cross >> shift) & 0xff;
            ASSERT_GE(got, std::min(lo, hi) - 2) << x << "," << y;
            ASSERT_LE(got, std::max(lo, hi) + 2) << x << "," << y;
          }
        }
      }
      EXPECT_GT(label_ink, 20) << "the text runs up to the clip";
    }
  }
}

// Longest run of pixels of exactly `colour` along a row and along a column inside `r`.
std::pair<int, int> longest_runs(const RgbaImage& img, Rect r, uint32_t colour) {
  int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
  int x1 = static_cast<int>(std::ceil(r.right())), y1 = static_cast<int>(std::ceil(r.bottom()));
  int across = 0, down = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0, run = 0; x < x1; ++x) {
      run = (img.at(x, y) & 0xffffff) == colour ? run + 1 : 0;
      across = std::max(across, run);
    }
  }
  for (int x = x0; x < x1; ++x) {
    for (int y = y0, run = 0; y < y1; ++y) {
      run = (img.at(x, y) & 0xffffff) == colour ? run + 1 : 0;
      down = std::max(down, run);
    }
  }
  return {across, down};
}

// Both bars of each plus show in the full colour its place gives it: the new-session button's
// 14.5 px mark in word 9, the sidebar row's 12.5 px mark in word 10 (word 8 while its launcher is
// open). A bar of stroke 2 in 24 spans 14 / 24 of the mark.
TEST_F(TabStripTest, PlusMarksShowBothBarsInTheirColour) {
  add_session("ses_p", "p", "/work/plus");
  struct Case {
    const char* id;
    float size, left;  // the mark's size and its distance from the element's left edge
    size_t word;
    bool launcher_open;
  };
  for (Appearance a : {Appearance::Dark, Appearance::Light}) {
    window.set_appearance(a);
    const auto& w = (a == Appearance::Dark ? dark_theme() : light_theme()).words;
    for (const Case& c :
         {Case{"tab-bar-new", 14.5f, (26 - 14.5f) / 2, 9, false},
          Case{"proj-new-ses-0", 12.5f, 8, 10, false}, Case{"proj-new-ses-0", 12.5f, 8, 8, true}}) {
      SCOPED_TRACE(::testing::Message()
                   << c.id << " word " << c.word << " dark " << (a == Appearance::Dark));
      act([&](WorkspaceView& v, auto&) {
        v.launcher_open = c.launcher_open;
        v.launcher_host = local_host_id();
        v.launcher_dir = "/work/plus";
      });
      window.mouse_move({640, 600}, {});
      Rect e = bounds(c.id);
      Rect mark{e.x + c.left - 1, e.y + (e.height - c.size) / 2 - 1, c.size + 2, c.size + 2};
      auto [across, down] = longest_runs(frame(), mark, w[c.word]);
      int bar = static_cast<int>(c.size * 14 / 24) - 1;
      EXPECT_GE(across, bar);
      EXPECT_GE(down, bar);
    }
  }
}

}  // namespace
}  // namespace wexl::ui
