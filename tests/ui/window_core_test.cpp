#include "ui/kit/window_core.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/fake_measurer.h"
#include "ui/kit/root_view.h"

namespace wexl::ui {
namespace {

Style abs_at(float x, float y, float w, float h) {
  return {.width = px(w),
          .height = px(h),
          .position = Position::Absolute,
          .inset = {.top = px(y), .left = px(x)}};
}

Style row_of_two() { return {.display = Display::Flex, .width = px(100), .height = px(50)}; }

std::vector<std::string> ids(const std::vector<Hit>& hits) {
  std::vector<std::string> out;
  for (const Hit& h : hits) out.push_back(h.element->id);
  return out;
}

class WindowCoreTest : public ::testing::Test {
 protected:
  void show(std::function<Element()> tree) {
    core.set_render([tree](WindowCore&) { return tree(); });
    core.build_frame();
  }
  MouseEvent press(float x, float y, MouseButton b = MouseButton::Left) {
    return MouseEvent{b, {x, y}, 1, {}};
  }

  FakeMeasurer measurer;
  WindowCore core{measurer};
  std::vector<std::string> log;
};

TEST_F(WindowCoreTest, HitTestingFindsTheTopmostElementThenItsAncestors) {
  show([] {
    Element clip = div({.width = px(20),
                        .height = px(20),
                        .position = Position::Absolute,
                        .inset = {.top = px(150), .left = px(0)},
                        .overflow_x = Overflow::Hidden,
                        .overflow_y = Overflow::Hidden},
                       {div(abs_at(0, 0, 100, 10)).with_id("clipped")});
    Element spill = div(abs_at(100, 150, 20, 20), {div(abs_at(0, 0, 80, 10)).with_id("spill")});
    return div({.width = px(200), .height = px(200)},
               {div(abs_at(0, 0, 100, 100),
                    {div({.width = px(50), .height = px(50)}).with_id("a1")})
                    .with_id("a"),
                div(abs_at(25, 25, 50, 50)).with_id("b"), std::move(clip).with_id("clip"),
                std::move(spill).with_id("spill-parent"),
                div({.display = Display::None, .width = px(200), .height = px(200)})
                    .with_id("hidden"),
                div(abs_at(180, 0, 20, 20)).with_id("faded")})
        .with_id("root");
  });
  core.build_frame();
  struct Probe {
    Point at;
    std::vector<std::string> expect;
  } probes[] = {
      {{30, 30}, {"b", "root"}},                        // the later sibling is on top
      {{10, 10}, {"a1", "a", "root"}},                  // innermost first
      {{80, 80}, {"a", "root"}},                        // outside b, inside a
      {{150, 180}, {"root"}},                           // nothing else there
      {{5, 152}, {"clipped", "clip", "root"}},          // inside the clipping parent
      {{50, 152}, {"root"}},                            // the clipped part takes no hits
      {{150, 155}, {"spill", "spill-parent", "root"}},  // a visible overflow still hits
      {{190, 5}, {"faded", "root"}},
      {{300, 300}, {}},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(::testing::Message() << p.at.x << "," << p.at.y);
    EXPECT_EQ(ids(core.hit_test(p.at)), p.expect);
  }
  EXPECT_EQ(core.bounds_of("b"), (Rect{25, 25, 50, 50}));
  EXPECT_EQ(core.bounds_of("hidden"), std::nullopt);
  EXPECT_EQ(core.bounds_of("nothing"), std::nullopt);
}

TEST_F(WindowCoreTest, MouseDownRunsInnerListenersFirstAndStopsWhereAsked) {
  bool inner_stops = false;
  show([&] {
    return div({.width = px(100), .height = px(100)},
               {div({.width = px(50), .height = px(50)})
                    .on_mouse_down(MouseButton::Left,
                                   [&](const MouseEvent&, EventContext& cx) {
                                     log.push_back("inner");
                                     if (inner_stops) cx.stop_propagation();
                                   })
                    .on_mouse_down(
                        MouseButton::Right,
                        [&](const MouseEvent&, EventContext&) { log.push_back("inner-right"); })})
        .on_mouse_down(MouseButton::Left,
                       [&](const MouseEvent&, EventContext&) { log.push_back("outer"); });
  });
  core.mouse_down(press(10, 10));
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
  log.clear();
  core.mouse_down(press(10, 10, MouseButton::Right));
  EXPECT_EQ(log, (std::vector<std::string>{"inner-right"}));
  log.clear();
  inner_stops = true;
  core.build_frame();
  core.mouse_down(press(10, 10));
  EXPECT_EQ(log, (std::vector<std::string>{"inner"}));
  log.clear();
  core.mouse_down(press(70, 70));
  EXPECT_EQ(log, (std::vector<std::string>{"outer"}));
}

TEST_F(WindowCoreTest, ClickNeedsPressAndReleaseOnTheSameElement) {
  show([&] {
    return div(row_of_two(),
               {div({.width = px(50), .height = px(50)})
                    .on_click(MouseButton::Left,
                              [&](const MouseEvent&, EventContext&) { log.push_back("left"); }),
                div({.width = px(50), .height = px(50)})
                    .on_click(MouseButton::Left,
                              [&](const MouseEvent&, EventContext&) { log.push_back("right"); })});
  });
  core.mouse_down(press(10, 10));
  core.mouse_up(press(20, 20));
  EXPECT_EQ(log, (std::vector<std::string>{"left"}));
  log.clear();
  core.mouse_down(press(10, 10));
  core.mouse_up(press(60, 10));  // dragged onto the other box
  EXPECT_TRUE(log.empty());
}

TEST_F(WindowCoreTest, PressFocusesTheTrackingElementAndKeysTravelItsPath) {
  FocusHandle field, other;
  bool listener_moves_focus = false;
  show([&] {
    auto key_logger = [&](std::string name, bool stop) {
      return [this, name, stop](const KeyEvent& k, EventContext& cx) {
        log.push_back(name + ":" + k.key);
        if (stop) cx.stop_propagation();
      };
    };
    Element input = div({.width = px(50), .height = px(20)})
                        .track_focus(field)
                        .on_key_down(key_logger("field", false))
                        .capture_key_down(key_logger("field-capture", false))
                        .on_focus_in([&](EventContext&) { log.push_back("focus"); })
                        .on_focus_out([&](EventContext&) { log.push_back("blur"); })
                        .on_mouse_down(MouseButton::Left, [&](const MouseEvent&, EventContext& cx) {
                          if (listener_moves_focus) cx.window().focus(other);
                        });
    return div({.width = px(200), .height = px(100)},
               {div({}, {std::move(input)}).on_key_down(key_logger("middle", false)),
                div({.width = px(50), .height = px(20)}).track_focus(other)})
        .on_key_down(key_logger("root", false))
        .capture_key_down(key_logger("root-capture", false));
  });
  // Without focus, keys reach the root only.
  core.key_down({"a", "a"});
  EXPECT_EQ(log, (std::vector<std::string>{"root-capture:a", "root:a"}));
  log.clear();

  core.mouse_down(press(5, 5));
  EXPECT_TRUE(core.is_focused(field));
  EXPECT_EQ(log, (std::vector<std::string>{"focus"}));
  log.clear();
  EXPECT_FALSE(core.key_down({"b", "b"}));
  EXPECT_EQ(log, (std::vector<std::string>{"root-capture:b", "field-capture:b", "field:b",
                                           "middle:b", "root:b"}));
  EXPECT_TRUE(core.contains_focused(field));
  EXPECT_FALSE(core.contains_focused(other));
  EXPECT_EQ(core.focus_path().size(), 3u);
  log.clear();

  core.mouse_down(press(5, 25));  // the other box takes the focus
  EXPECT_TRUE(core.is_focused(other));
  EXPECT_EQ(log, (std::vector<std::string>{"blur"}));

  core.focus(field);
  log.clear();
  listener_moves_focus = true;
  core.build_frame();
  core.mouse_down(press(5, 5));  // the listener's choice wins over the pressed element
  EXPECT_TRUE(core.is_focused(other));
  // Also when the handle it chose had the focus already.
  core.mouse_down(press(5, 5));
  EXPECT_TRUE(core.is_focused(other));
}

// A press on chrome (a label, a header, a background) under a root that tracks a handle of its
// own: the keys stay with the field inside that holds them; only a focus on nothing, or on a
// place the frame no longer draws, goes to the root. A field is still taken by its press.
TEST_F(WindowCoreTest, APressOnChromeLeavesTheFocusInsideWhereItIs) {
  FocusHandle root, field, gone;
  show([&] {
    return div({.display = Display::Flex, .width = px(200), .height = px(100)},
               {div({.width = px(50), .height = px(20)}).track_focus(field),
                div({.width = px(50), .height = px(20)}, {text("label")})})
        .track_focus(root);
  });
  const Point on_label{75, 10}, on_background{150, 60}, on_field{10, 10};
  for (Point chrome : {on_label, on_background}) {
    core.focus(field);
    core.mouse_down(press(chrome.x, chrome.y));
    EXPECT_TRUE(core.is_focused(field));

    core.blur();
    core.mouse_down(press(chrome.x, chrome.y));
    EXPECT_TRUE(core.is_focused(root));

    core.focus(gone);
    core.mouse_down(press(chrome.x, chrome.y));
    EXPECT_TRUE(core.is_focused(root));

    core.mouse_down(press(on_field.x, on_field.y));
    EXPECT_TRUE(core.is_focused(field));
  }
}

// A control that removes something acts on the first press of a click sequence; the rest of a
// double or triple click reaches neither it nor the row around it. A new sequence acts again.
TEST_F(WindowCoreTest, ARemovingControlActsOncePerClickSequence) {
  show([&] {
    return div({.width = px(200), .height = px(100)},
               {div({.width = px(20), .height = px(20)})
                    .on_remove_press(
                        MouseButton::Left,
                        [&](const MouseEvent&, EventContext&) { log.push_back("remove"); })
                    .on_mouse_down(
                        MouseButton::Left,
                        [&](const MouseEvent&, EventContext&) { log.push_back("control"); })})
        .on_mouse_down(MouseButton::Left,
                       [&](const MouseEvent&, EventContext&) { log.push_back("row"); });
  });
  for (int clicks : {1, 2, 3, 1}) {
    core.mouse_down({MouseButton::Left, {5, 5}, clicks, {}});
    core.mouse_up({MouseButton::Left, {5, 5}, clicks, {}});
  }
  EXPECT_EQ(log,
            (std::vector<std::string>{"remove", "control", "row", "remove", "control", "row"}));
  log.clear();
  core.mouse_down({MouseButton::Left, {150, 50}, 2, {}});  // beside it: a double click as ever
  EXPECT_EQ(log, (std::vector<std::string>{"row"}));
}

// What a view asks to run once its frame is built runs after that build, with the new frame in
// place, and once.
TEST_F(WindowCoreTest, WorkAskedForWhenTheFrameIsBuiltSeesThatFrame) {
  bool shown = false;
  std::vector<bool> seen;
  core.set_render([&](WindowCore& w) {
    if (shown) {
      w.when_built([&](WindowCore& built) { seen.push_back(built.bounds_of("new").has_value()); });
    }
    return div({.width = px(100), .height = px(100)},
               shown ? std::vector<Element>{div({.width = px(10), .height = px(10)}).with_id("new")}
                     : std::vector<Element>{});
  });
  core.build_frame();
  EXPECT_TRUE(seen.empty());
  shown = true;
  core.build_frame();
  EXPECT_EQ(seen, std::vector<bool>{true});
}

// A press that opens a field and focuses it, then keys in the same batch of input, before any
// frame was built: the keys and committed text reach the new field, not the old frame's focus.
TEST_F(WindowCoreTest, KeysRightAfterAPressThatOpensAFieldReachIt) {
  FocusHandle field;
  bool open = false;
  show([&] {
    std::vector<Element> children;
    children.push_back(
        div({.width = px(50), .height = px(20)})
            .on_mouse_down(MouseButton::Left, [&](const MouseEvent&, EventContext& cx) {
              open = true;
              cx.window().refresh();
              cx.window().focus(field);
            }));
    if (open) {
      children.push_back(div({.width = px(50), .height = px(20)})
                             .track_focus(field)
                             .on_key_down([&](const KeyEvent& k, EventContext& cx) {
                               log.push_back("field:" + k.key);
                               cx.stop_propagation();
                             })
                             .on_text_input([&](const TextInputEvent& t, EventContext& cx) {
                               log.push_back("field-text:" + t.text);
                               cx.stop_propagation();
                             }));
    }
    return div({.width = px(200), .height = px(100)}, std::move(children))
        .on_key_down([&](const KeyEvent& k, EventContext&) { log.push_back("root:" + k.key); });
  });
  core.mouse_down(press(5, 5));
  EXPECT_TRUE(core.frame_dirty());
  EXPECT_TRUE(core.key_down({"a", "a"}));
  EXPECT_TRUE(core.text_input({"é"}));
  EXPECT_EQ(log, (std::vector<std::string>{"field:a", "field-text:é"}));
}

TEST_F(WindowCoreTest, AStoppedCaptureKeyReachesNothingElse) {
  FocusHandle h;
  show([&] {
    return div({.width = px(100), .height = px(100)},
               {div({.width = px(10), .height = px(10)})
                    .track_focus(h)
                    .on_key_down([&](const KeyEvent&, EventContext&) { log.push_back("field"); })})
        .capture_key_down([&](const KeyEvent& k, EventContext& cx) {
          if (k.key == "escape") cx.stop_propagation();
        });
  });
  core.focus(h);
  EXPECT_TRUE(core.key_down({"escape", ""}));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(core.key_down({"x", "x"}));
  EXPECT_EQ(log, (std::vector<std::string>{"field"}));
}

// Text from an input method: only while the focus is on or under an element that takes text,
// innermost first until stopped; the pre-edit belongs to the focused element.
TEST_F(WindowCoreTest, CommittedTextTravelsTheFocusPathOfAnElementThatTakesText) {
  FocusHandle field, inner, plain;
  bool field_stops = false;
  auto logger = [&](std::string name) {
    return [this, name, &field_stops](const TextInputEvent& e, EventContext& cx) {
      log.push_back(name + ":" + e.text);
      if (name == "field" && field_stops) cx.stop_propagation();
    };
  };
  show([&] {
    Element caret = div({.width = px(2), .height = px(12), .margin = {.left = 30}}).mark_caret();
    Element input =
        div({.display = Display::Flex, .width = px(100), .height = px(20), .align = Align::Center},
            {div({.width = px(10), .height = px(10)}).track_focus(inner), std::move(caret)})
            .track_focus(field)
            .on_text_input(logger("field"));
    return div({.width = px(200), .height = px(100)},
               {std::move(input), div({.width = px(50), .height = px(20)}).track_focus(plain)})
        .on_text_input(logger("root"));
  });
  // Without focus no element is on the focus path: nothing takes text, though the root would.
  EXPECT_FALSE(core.takes_text());
  EXPECT_FALSE(core.text_input({"x"}));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(core.text_caret_rect(), std::nullopt);

  core.focus(inner);  // inside the field: the field takes text for it
  EXPECT_TRUE(core.takes_text());
  EXPECT_FALSE(core.text_input({"\u00e9"}));
  EXPECT_EQ(log, (std::vector<std::string>{"field:\u00e9", "root:\u00e9"}));
  log.clear();
  field_stops = true;
  EXPECT_TRUE(core.text_input({"\u65e5"}));
  EXPECT_EQ(log, (std::vector<std::string>{"field:\u65e5"}));
  // The candidates go to the marked caret, 30 px into the field after the 10 px box.
  EXPECT_EQ(core.text_caret_rect(), (Rect{40, 4, 2, 12}));

  core.set_preedit("\u306b");
  EXPECT_EQ(core.preedit(), "\u306b");
  core.focus(field);
  EXPECT_EQ(core.preedit(), "");

  core.focus(plain);  // under the root, which takes text, without a caret of its own
  EXPECT_TRUE(core.takes_text());
  EXPECT_EQ(core.text_caret_rect(), (Rect{0, 0, 200, 100}));
}

TEST_F(WindowCoreTest, HoverTracksElementsGroupsAndCursorAndAsksForARepaint) {
  int repaints = 0;
  core.set_invalidate([&] { ++repaints; });
  show([] {
    return div({.width = px(200), .height = px(100)},
               {div({.width = px(100), .height = px(40), .cursor = Cursor::PointingHand},
                    {div({.width = px(20), .height = px(20), .opacity = 0})
                         .with_group_hover("tab-grp-0", {.opacity = 1})
                         .with_id("close")})
                    .with_group("tab-grp-0")
                    .with_id("tab")});
  });
  core.mouse_move({150, 80}, {});
  EXPECT_TRUE(core.hover().groups.empty());
  EXPECT_EQ(core.cursor(), Cursor::Default);
  int before = repaints;
  core.mouse_move({50, 30}, {});
  EXPECT_TRUE(core.hover().groups.contains("tab-grp-0"));
  EXPECT_EQ(core.cursor(), Cursor::PointingHand);
  EXPECT_EQ(repaints, before + 1);
  core.mouse_move({51, 30}, {});  // nothing changed: no repaint
  EXPECT_EQ(repaints, before + 1);
  core.build_frame();  // a new frame keeps the hover of the pointer's place
  EXPECT_TRUE(core.hover().groups.contains("tab-grp-0"));
}

TEST_F(WindowCoreTest, WheelScrollsTheInnermostContainerThatCanMoveAndKeepsItAcrossFrames) {
  bool stop = false;
  show([&] {
    Element inner = div({.display = Display::Flex,
                         .direction = FlexDirection::Column,
                         .shrink = 0,
                         .width = px(100),
                         .height = px(50),
                         .overflow_y = Overflow::Scroll},
                        {div({.shrink = 0, .height = px(80)})})
                        .with_id("inner");
    return div({.display = Display::Flex,
                .direction = FlexDirection::Column,
                .width = px(100),
                .height = px(100),
                .overflow_y = Overflow::Scroll},
               {std::move(inner), div({.shrink = 0, .height = px(100)})})
        .with_id("outer")
        .on_scroll([&](const ScrollEvent&, EventContext& cx) {
          if (stop) cx.stop_propagation();
        });
  });
  core.scroll({{10, 10}, {0, -20}, {}});
  EXPECT_EQ(core.scroll_offset("inner"), (Point{0, 20}));
  core.build_frame();
  EXPECT_EQ(core.root_box().children[0].children[0].bounds.y, -20);
  core.scroll({{10, 10}, {0, -50}, {}});  // inner stops at its end (30)
  EXPECT_EQ(core.scroll_offset("inner"), (Point{0, 30}));
  core.build_frame();
  core.scroll({{10, 10}, {0, -40}, {}});  // inner cannot move: the outer takes it
  EXPECT_EQ(core.scroll_offset("outer"), (Point{0, 40}));
  core.build_frame();
  core.scroll({{10, 60}, {0, -1}, ScrollUnit::Lines});  // 16 px a line, up to the end (50)
  EXPECT_EQ(core.scroll_offset("outer"), (Point{0, 50}));
  stop = true;  // a listener that stops the wheel keeps the container where it is
  core.build_frame();
  core.scroll({{10, 60}, {0, 10}, {}});
  EXPECT_EQ(core.scroll_offset("outer"), (Point{0, 50}));
}

// A strip of 100 px scrolling sideways over ten children 40 px wide (the last 150 px, wider
// than the strip); the one at `active` asks to be revealed.
TEST_F(WindowCoreTest, ARevealedChildIsScrolledIntoViewOnceEachTimeAnotherAsks) {
  std::optional<size_t> active;
  show([&] {
    Element strip = div({.display = Display::Flex,
                         .width = px(100),
                         .height = px(20),
                         .overflow_x = Overflow::Scroll,
                         .border = {0, 1, 0, 1}})
                        .with_id("strip");
    for (size_t i = 0; i < 10; ++i) {
      Element c = div({.shrink = 0, .width = px(i == 9 ? 150 : 40)}).with_id(std::to_string(i));
      if (active == i) c.reveal_in_scroll();
      strip.child(std::move(c));
    }
    return strip;
  });
  auto left_of = [&](size_t i) {
    core.build_frame();
    return core.bounds_of(std::to_string(i))->x;
  };
  struct Step {
    std::optional<size_t> active;
    float wheel;  // sideways wheel movement before the frame, px
    float left;   // where the active child (or child 0) is drawn
  };
  const Step steps[] = {
      {7, 0, 99 - 40},  // ends at the right border: the least movement
      {7, 1000, 281},   // the wheel may move it away; it is not brought back
      {2, 0, 99 - 40},  // asked anew from the start: moves left until it shows
      {0, 0, 1},        // a child left of the view: its start meets the left border
      {0, -300, -299},  // scrolled away again...
      {std::nullopt, 0, -299},
      {0, 0, 1},  // ...and asking again after no child asked reveals it again
      {9, 0, 1},  // wider than the strip: its start shows
      {5, 0, 1},  // back to the left of the view
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message()
                 << "active " << s.active.value_or(99) << " wheel " << s.wheel);
    active = s.active;
    core.build_frame();
    if (s.wheel != 0) core.scroll({{50, 10}, {s.wheel, 0}, {}});
    EXPECT_EQ(left_of(active.value_or(0)), s.left);
  }
}

// A list 100 px high of ten 30 px rows, nested two levels down; after it a strip that scrolls
// sideways on its own, whose child always asks to be revealed.
TEST_F(WindowCoreTest, ARevealedDescendantIsScrolledIntoViewByItsNearestScrollingContainer) {
  std::optional<size_t> active;
  show([&] {
    Element rows = div({.display = Display::Flex, .direction = FlexDirection::Column});
    for (size_t i = 0; i < 10; ++i) {
      Element row = div({.shrink = 0, .height = px(30)}).with_id("r" + std::to_string(i));
      if (active == i) row.reveal_in_scroll();
      rows.child(div({}, std::move(row)));
    }
    Element strip = div({.display = Display::Flex,
                         .width = px(50),
                         .height = px(30),
                         .overflow_x = Overflow::Scroll},
                        div({.shrink = 0, .width = px(200)}),
                        div({.shrink = 0, .width = px(20)}).with_id("x").reveal_in_scroll())
                        .with_id("strip");
    return div({.display = Display::Flex,
                .direction = FlexDirection::Column,
                .width = px(100),
                .height = px(100),
                .overflow_y = Overflow::Scroll},
               div({.padding = {10, 0, 0, 0}}, std::move(rows)), std::move(strip))
        .with_id("list");
  });
  struct Step {
    std::optional<size_t> active;
    float list;  // the list's offset after the frame
  };
  const Step steps[] = {
      {std::nullopt, 0},    // only the strip's child asks: the list stays where it is
      {8, 10 + 270 - 100},  // the row's end meets the list's end
      {1, 10 + 30},         // the row's start meets the list's start
      {1, 10 + 30},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "active " << s.active.value_or(99));
    active = s.active;
    core.build_frame();
    EXPECT_EQ(core.scroll_offset("list").y, s.list);
    if (active) {
      Rect row = *core.bounds_of("r" + std::to_string(*active));
      EXPECT_GE(row.y, 0);
      EXPECT_LE(row.bottom(), 100);
    }
    // The strip shows its own child whole.
    EXPECT_EQ(core.scroll_offset("strip").x, 220 - 50);
  }
}

// A list 100 px high of ten 30 px rows inside a view of its own, showing `subject`; the row at
// `active` asks to be revealed. Each step builds the frame (the whole tree, or the view alone),
// turns the wheel if it says so and builds again, then reads where the list stands.
TEST_F(WindowCoreTest, AListLaidOutShowingAnotherSubjectStartsAtItsOrigin) {
  constexpr uint64_t kView = 7;
  std::string subject;
  std::optional<size_t> active;
  int renders = 0;
  auto list = [&] {
    Element l = div({.display = Display::Flex,
                     .direction = FlexDirection::Column,
                     .width = px(100),
                     .height = px(100),
                     .overflow_y = Overflow::Scroll})
                    .with_id("list")
                    .with_scroll_subject(subject);
    for (size_t i = 0; i < 10; ++i) {
      Element row = div({.shrink = 0, .height = px(30)}).with_id("r" + std::to_string(i));
      if (active == i) row.reveal_in_scroll();
      l.child(std::move(row));
    }
    return l;
  };
  core.set_render([&](WindowCore&) {
    ++renders;
    Element view = div({.width = px(100), .height = px(100)}, list());
    view.view = kView;
    view.rebuild = [&](WindowCore&) { return div({.width = px(100), .height = px(100)}, list()); };
    return div({.width = px(200), .height = px(200)}, std::move(view));
  });
  core.build_frame();

  struct Step {
    const char* subject;
    std::optional<size_t> active;
    bool alone;    // only the view is built again
    float wheel;   // wheel movement after the first frame, px (negative moves the rows up)
    float offset;  // where the list stands after the step
  };
  const Step steps[] = {
      {"A", std::nullopt, false, -50, 50},
      {"A", std::nullopt, true, 0, 50},     // the same subject keeps its place
      {"B", std::nullopt, true, 0, 0},      // another one starts at the origin...
      {"B", std::nullopt, false, -40, 40},  // ...and scrolls from there
      {"B", std::nullopt, false, 0, 40},
      {"A", std::nullopt, false, 0, 0},  // the first subject's place was not kept
      {"A", 8, false, 0, 270 - 100},     // the row's end meets the list's end
      {"B", 8, true, 0, 270 - 100},      // the same row of another subject is revealed anew
      {"B", 8, false, 1000, 0},          // the wheel may move it away; it is not brought back
      {"C", 1, false, 0, 0},             // a row in view at the origin moves nothing
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "subject " << s.subject << " active "
                                      << s.active.value_or(99) << " wheel " << s.wheel);
    subject = s.subject;
    active = s.active;
    const int before = renders;
    if (s.alone) {
      core.refresh_views({kView});
      core.update_frame();
      EXPECT_EQ(renders, before);
    } else {
      core.build_frame();
    }
    if (s.wheel != 0) {
      core.scroll({{50, 50}, {0, s.wheel}, {}});
      core.build_frame();
    }
    EXPECT_EQ(core.scroll_offset("list").y, s.offset);
    EXPECT_EQ(core.bounds_of("r0")->y, -s.offset);
  }
}

TEST_F(WindowCoreTest, TheTreeIsRebuiltEachFrameButNotWhileDispatching) {
  int renders = 0;
  core.set_render([&](WindowCore&) {
    ++renders;
    return div({.width = px(100), .height = px(100)})
        .on_mouse_down(MouseButton::Left, [](const MouseEvent&, EventContext& cx) {
          cx.window().build_frame();  // must not free the listener that is running
        });
  });
  core.build_frame();
  core.build_frame();
  EXPECT_EQ(renders, 2);
  core.mouse_down(press(1, 1));
  EXPECT_EQ(renders, 2);
}

// An element whose content follows its box is told the box after the layout; a changed box
// builds the frame once more in the same call, a box that keeps changing waits for the next.
TEST_F(WindowCoreTest, ALaidOutElementWhoseBoxChangedRebuildsTheFrameOnce) {
  int renders = 0;
  std::vector<Rect> told;
  bool changes = true;
  core.set_render([&](WindowCore&) {
    ++renders;
    return div({.display = Display::Flex, .width = full(), .height = full()},
               div({.width = px(30)}),
               div({.grow = 1, .height = px(20)}).on_laid_out([&](const Rect& r) {
                 told.push_back(r);
                 return changes;
               }));
  });
  core.set_content_size({200, 100});
  core.build_frame();
  EXPECT_EQ(renders, 2);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], (Rect{30, 0, 170, 20}));
  changes = false;
  core.build_frame();
  EXPECT_EQ(renders, 3);
}

}  // namespace
}  // namespace wexl::ui

namespace wexl::ui {
namespace {

struct CounterView {
  int clicks = 0;
  Element render(WindowCore&, Context<CounterView>& cx) {
    WeakEntity<CounterView> weak = cx.weak_handle();
    return div({.width = px(100), .height = px(100)}, {text(std::to_string(clicks))})
        .on_mouse_down(MouseButton::Left, [weak](const MouseEvent&, EventContext&) {
          auto view = weak.upgrade();
          if (!view) return;
          view->update([](CounterView& v, Context<CounterView>& cx) {
            ++v.clicks;
            cx.notify();
          });
        });
  }
};

TEST(RootViewTest, ListenersUpdateTheViewAndTheNotifyRedrawsTheWholeTree) {
  FakeMeasurer measurer;
  WindowCore window(measurer);
  auto fg = std::make_shared<ManualExecutor>();
  App app(fg, std::make_shared<BackgroundExecutor>());
  int frames = 0;
  app.set_frame_callback([&](const std::vector<uint64_t>&) {
    ++frames;
    window.build_frame();
  });
  set_root_view(window, Entity<CounterView>::create(app, {}));
  window.build_frame();
  EXPECT_EQ(window.root()->children[0].content, "0");
  window.mouse_down({MouseButton::Left, {5, 5}, 1, {}});
  window.mouse_down({MouseButton::Left, {5, 5}, 2, {}});
  fg->run_until_idle();
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(window.root()->children[0].content, "2");
}

}  // namespace
}  // namespace wexl::ui
