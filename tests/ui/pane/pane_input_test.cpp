// Keys, pastes, presses and the wheel on a drawn pane, dispatched by a headless window to the
// pane's own listeners.

#include <gtest/gtest.h>

#include "ui/pane/pane_listeners.h"
#include "ui/pane/pane_window.h"

namespace wexl::ui::panetest {
namespace {

// A drawn, focused pane on a 126 x 42 grid; the size it sent is forgotten.
class PaneInput : public PaneWindowFixture {
 protected:
  PaneInput() : PaneWindowFixture(kMeasurer) {
    push("$ ", 0);
    frame();
    window.focus(view().focus_handle());
    io.queued.clear();
  }
  // Lines "0" .. "n-1" pushed out of the screen into the history.
  void fill_history(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::to_string(i) + "\r\n";
    push(out, 0);
  }
  std::vector<Request> sent() { return std::exchange(io.queued, {}); }
};

TEST(WheelLines, PixelsAddUpAndLinesRound) {
  float remainder = 0;
  EXPECT_EQ(wheel_lines(10, ScrollUnit::Pixels, 18, remainder), 0);
  EXPECT_EQ(wheel_lines(10, ScrollUnit::Pixels, 18, remainder), 1);
  EXPECT_FLOAT_EQ(remainder, 2);
  EXPECT_EQ(wheel_lines(-40, ScrollUnit::Pixels, 18, remainder), -2);  // -38: toward zero
  EXPECT_FLOAT_EQ(remainder, -2);
  EXPECT_EQ(wheel_lines(2.5f, ScrollUnit::Lines, 18, remainder), 3);  // halves away from zero
  EXPECT_EQ(wheel_lines(-0.4f, ScrollUnit::Lines, 18, remainder), 0);
  EXPECT_FLOAT_EQ(remainder, -2);  // lines leave the remainder alone
}

TEST(WheelBytes, ReportsOnlyWithSgrAndAClickDragOrMotionMode) {
  using term::Mode;
  auto modes = [](std::initializer_list<Mode> on, bool alt_scroll = true) {
    term::Modes m;
    m.set(Mode::alternate_scroll, alt_scroll);
    m.set(Mode::alt_screen, true);
    for (Mode x : on) m.set(x, true);
    return m;
  };
  const std::string up = "\x1b[<64;1;1M", down = "\x1b[<65;1;1M";
  struct Case {
    const char* what;
    term::Modes modes;
    int lines;
    std::string expect;
  } cases[] = {
      {"sgr clicks, 8 up", modes({Mode::mouse_click, Mode::mouse_sgr}), 8, up + up + up + up + up},
      {"sgr drag, 2 down", modes({Mode::mouse_drag, Mode::mouse_sgr}), -2, down + down},
      {"sgr motion", modes({Mode::mouse_motion, Mode::mouse_sgr}), 1, up},
      // X10 reports no wheel: alternate-scroll keys instead.
      {"x10 and sgr", modes({Mode::mouse_x10, Mode::mouse_sgr}), 2, "\x1bOA\x1bOA"},
      {"clicks without sgr", modes({Mode::mouse_click}), -1, "\x1bOB"},
      {"alternate scroll, 9 down", modes({}), -9, "\x1bOB\x1bOB\x1bOB\x1bOB\x1bOB"},
      {"nothing asked", modes({}, false), 3, ""},
      {"no lines", modes({Mode::mouse_click, Mode::mouse_sgr}), 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(wheel_bytes(c.lines, c.modes), c.expect) << c.what;
  term::Modes normal;
  normal.set(Mode::mouse_click, true);
  normal.set(Mode::mouse_sgr, true);
  EXPECT_EQ(wheel_bytes(3, normal), "");  // the normal screen scrolls its history instead
}

TEST_F(PaneInput, TypedKeysAreSentAndUnknownKeysTravelOn) {
  EXPECT_TRUE(key("a", "a"));
  EXPECT_TRUE(key("up"));
  EXPECT_FALSE(key("f5"));
  EXPECT_FALSE(key("t", "t", {.platform = true}));  // the window's shortcut
  EXPECT_FALSE(key("enter", "", {.control = true}));
  EXPECT_EQ(sent(), (std::vector<Request>{write_of(session, "a"), write_of(session, "\x1b[A")}));

  push("\x1b[?1h", 0);  // application cursor keys are read at each key
  EXPECT_TRUE(key("up"));
  EXPECT_EQ(sent(), (std::vector<Request>{write_of(session, "\x1bOA")}));
}

TEST_F(PaneInput, KeysReachThePaneOnlyWhileItHoldsTheFocus) {
  window.blur();
  EXPECT_FALSE(key("a", "a"));
  EXPECT_TRUE(sent().empty());
  // A left press on the pane gives it the focus back.
  window.mouse_down({MouseButton::Left, centre(pane_box().bounds)});
  EXPECT_TRUE(window.is_focused(view().focus_handle()));
  EXPECT_TRUE(key("a", "a"));
}

TEST_F(PaneInput, PlatformVPastesTheClipboardByTheModes) {
  std::optional<std::string> clipboard = "ls\r\nwho\n";
  window.set_clipboard_reader([&] { return clipboard; });
  EXPECT_TRUE(key("v", "v", {.platform = true}));
  EXPECT_EQ(sent(), (std::vector<Request>{write_of(session, "ls\rwho\r")}));

  push("\x1b[?2004h", 0);
  clipboard = "a\x1b[201~b";
  EXPECT_TRUE(key("v", "V", {.shift = true, .platform = true}));  // other modifiers don't matter
  EXPECT_EQ(sent(), (std::vector<Request>{write_of(session, "\x1b[200~a[201~b\x1b[201~")}));

  clipboard.reset();  // no text: consumed all the same, nothing sent
  EXPECT_TRUE(key("v", "v", {.platform = true}));
  EXPECT_TRUE(sent().empty());
}

TEST_F(PaneInput, WheelScrollsTheHistoryAndTheButtonOrAKeyReturnsToLive) {
  fill_history(100);  // 42 rows: 59 lines of history
  frame();
  wheel(10, ScrollUnit::Pixels);
  EXPECT_EQ(display_offset(), 0u);
  wheel(10, ScrollUnit::Pixels);  // 20 px at 18 px a line: one line, 2 px kept
  EXPECT_EQ(display_offset(), 1u);
  EXPECT_FLOAT_EQ(view().scroll_remainder, 2);
  EXPECT_FALSE(window.bounds_of("btn-scroll-bottom"));  // drawn on the next frame
  frame();
  EXPECT_TRUE(window.bounds_of("btn-scroll-bottom"));

  redrawn();
  wheel(1000, ScrollUnit::Lines);  // no further than the history
  EXPECT_EQ(display_offset(), 59u);
  EXPECT_TRUE(redrawn());
  wheel(1, ScrollUnit::Lines);  // already at the oldest line: nothing to redraw
  EXPECT_FALSE(redrawn());
  wheel(-29, ScrollUnit::Lines);
  EXPECT_EQ(display_offset(), 30u);
  EXPECT_TRUE(sent().empty());
  frame();

  // The button: "↓ Live (-30)", 16 px from the right and 12 from the bottom, 26 high.
  const Element* button = nullptr;
  for (const Element& c : window.root()->children[0].children) {
    if (c.id == "btn-scroll-bottom") button = &c;
  }
  ASSERT_TRUE(button);
  EXPECT_EQ(button->children.at(0).content, "↓ Live (-30)");
  Rect b = *window.bounds_of("btn-scroll-bottom");
  const Rect pane = pane_box().bounds;
  EXPECT_FLOAT_EQ(pane.right() - b.right(), 16);
  EXPECT_FLOAT_EQ(pane.bottom() - b.bottom(), 12);
  EXPECT_FLOAT_EQ(b.height, 26);
  EXPECT_EQ(button->style.cursor, Cursor::PointingHand);

  window.mouse_down({MouseButton::Left, centre(b)});
  EXPECT_EQ(display_offset(), 0u);
  EXPECT_FLOAT_EQ(view().scroll_remainder, 0);
  EXPECT_TRUE(sent().empty());
  frame();
  EXPECT_FALSE(window.bounds_of("btn-scroll-bottom"));

  // A key that gives bytes returns to the live screen before they are sent; one that gives
  // none leaves the view where it is.
  wheel(5, ScrollUnit::Lines);
  EXPECT_FALSE(key("f5"));
  EXPECT_EQ(display_offset(), 5u);
  EXPECT_TRUE(key("q", "q"));
  EXPECT_EQ(display_offset(), 0u);
  EXPECT_EQ(sent(), (std::vector<Request>{write_of(session, "q")}));
}

TEST_F(PaneInput, WheelOnTheAlternateScreenGoesToTheProgram) {
  fill_history(100);
  push("\x1b[?1049h\x1b[?1000h\x1b[?1006h", 0);
  wheel(8, ScrollUnit::Lines);
  const std::string up = "\x1b[<64;1;1M";
  EXPECT_EQ(sent(), (std::vector<Request>{write_of(session, up + up + up + up + up)}));
  EXPECT_EQ(display_offset(), 0u);

  push("\x1b[?1000l\x1b[?9h", 0);  // X10 only: alternate-scroll keys
  wheel(-36, ScrollUnit::Pixels);
  EXPECT_EQ(sent(), (std::vector<Request>{write_of(session, "\x1bOB\x1bOB")}));

  push("\x1b[?1007l", 0);  // nothing asked: nothing sent, and no history to move
  wheel(3, ScrollUnit::Lines);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(display_offset(), 0u);
}

TEST_F(PaneInput, ListenersOfAGonePaneDoNothing) {
  // Keep this frame's tree while the pane goes away.
  Element kept = *window.root();
  window.set_render([kept](WindowCore&) { return kept; });
  pane.reset();
  frame();
  EXPECT_FALSE(key("a", "a"));
  window.scroll({{100, 100}, {0, 3}, ScrollUnit::Lines, {}});
  window.mouse_down({MouseButton::Left, {100, 100}});
  EXPECT_TRUE(io.queued.empty());
}

}  // namespace
}  // namespace wexl::ui::panetest
