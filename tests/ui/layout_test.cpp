/*
 * Table-driven checks of compute_layout. Each LayoutCase builds an Element tree, lays it out in a
 * viewport with FakeMeasurer (5 px per byte at size 10, so text widths are round), then finds
 * boxes by paths of child indices and compares their bounds. The table covers flex grow, shrink,
 * min and max, padding, margin and gap, percentages, justify and align, wrapping, absolute insets,
 * block stacking and scrollers. Separate tests cover text wrapping and ellipses, inherited text
 * style, scroll offsets and clamping, argument order of children, and display none.
 */
#include "ui/kit/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/fake_measurer.h"

namespace wexl::ui {
namespace {

// A tree, a viewport, and the rectangles expected at some paths of child indices.
struct LayoutCase {
  std::string name;
  std::function<Element()> tree;
  Size viewport;
  // Each pair is a path of child indices (empty means the root) and the bounds expected there.
  std::vector<std::pair<std::vector<size_t>, Rect>> expect;
};

// Walks the path one child index at a time. vector::at throws std::out_of_range on a bad index, so
// a wrong path fails the test rather than reading past the end.
const LayoutBox& at(const LayoutBox& root, const std::vector<size_t>& path) {
  const LayoutBox* b = &root;
  for (size_t i : path) b = &b->children.at(i);
  return *b;
}

// Turns any given style into a flex row and keeps its other fields. column below does the same for
// a column.
Style row(Style s = {}) {
  s.display = Display::Flex;
  s.direction = FlexDirection::Row;
  return s;
}
Style column(Style s = {}) {
  s.display = Display::Flex;
  s.direction = FlexDirection::Column;
  return s;
}
// A childless div, used as a plain sized block.
Element box(Style s) { return div(s); }

std::vector<LayoutCase> cases() {
  return {
      {"row grow fills the rest",
       [] {
         // The two fixed boxes take 100 of the 300 px, so the grow item gets the remaining 200 at
         // x 50, and the last box sits at 250.
         return div(row({.width = px(300), .height = px(100)}),
                    {box({.width = px(50)}), box({.grow = 1}), box({.width = px(50)})});
       },
       {800, 600},
       {{{}, {0, 0, 300, 100}},
        {{0}, {0, 0, 50, 100}},
        {{1}, {50, 0, 200, 100}},
        {{2}, {250, 0, 50, 100}}}},
      {"grow ratios from basis 0",
       [] {
         // With basis 0 the whole 300 px is free space, split 1:2 into 100 and 200.
         return div(row({.width = px(300), .height = px(10)}),
                    {box({.grow = 1, .basis = px(0)}), box({.grow = 2, .basis = px(0)})});
       },
       {800, 600},
       {{{0}, {0, 0, 100, 10}}, {{1}, {100, 0, 200, 10}}}},
      {"grow adds to the basis",
       [] {
         // Free space is 300 - 100 = 200, split evenly and added to each basis: 100 + 100 = 200
         // and 0 + 100 = 100.
         return div(row({.width = px(300), .height = px(10)}),
                    {box({.grow = 1, .basis = px(100)}), box({.grow = 1, .basis = px(0)})});
       },
       {800, 600},
       {{{0}, {0, 0, 200, 10}}, {{1}, {200, 0, 100, 10}}}},
      {"shrink is weighted by the basis",
       [] {
         // The 400 px of bases overflow 200 px by 200, removed in proportion to basis 100:300.
         // That removes 50 and 150, leaving 50 and 150.
         return div(row({.width = px(200), .height = px(10)}),
                    {box({.width = px(100)}), box({.width = px(300)})});
       },
       {800, 600},
       {{{0}, {0, 0, 50, 10}}, {{1}, {50, 0, 150, 10}}}},
      {"shrink 0 keeps its size",
       [] {
         // The first box may not shrink, so the whole 100 px overflow comes off the second: 150 -
         // 100 = 50.
         return div(row({.width = px(200), .height = px(10)}),
                    {box({.shrink = 0, .width = px(150)}), box({.width = px(150)})});
       },
       {800, 600},
       {{{0}, {0, 0, 150, 10}}, {{1}, {150, 0, 50, 10}}}},
      {"max width stops growth, the rest goes to the other",
       [] {
         // An even split would give 150 each. The first is capped at 50, and the 250 left goes to
         // the second.
         return div(row({.width = px(300), .height = px(10)}),
                    {box({.grow = 1, .basis = px(0), .max_width = px(50)}),
                     box({.grow = 1, .basis = px(0)})});
       },
       {800, 600},
       {{{0}, {0, 0, 50, 10}}, {{1}, {50, 0, 250, 10}}}},
      {"min width stops shrinking",
       [] {
         // Shrinking evenly would leave 100 each, but the first stops at its minimum of 150. The
         // remaining overflow comes off the second, which ends at 50.
         return div(row({.width = px(200), .height = px(10)}),
                    {box({.width = px(200), .min_width = px(150)}), box({.width = px(200)})});
       },
       {800, 600},
       {{{0}, {0, 0, 150, 10}}, {{1}, {150, 0, 50, 10}}}},
      {"padding, margin and gap",
       [] {
         // The content box is 180 × 30 at (10, 10). The first item is at 10 + 3 margin = 13 and is
         // stretched to 30 high. The second is at 13 + 20 + 5 gap + 3 margin = 41, and its top
         // margin of 4 puts it at y 14 with 30 - 4 = 26 height.
         return div(row({.width = px(200), .height = px(50), .padding = all_sides(10), .gap_x = 5}),
                    {box({.width = px(20), .margin = {.left = 3}}),
                     box({.width = px(20), .margin = {.top = 4, .left = 3}})});
       },
       {800, 600},
       {{{0}, {13, 10, 20, 30}}, {{1}, {41, 14, 20, 26}}}},
      {"percent sizes resolve against the content box",
       [] {
         // The content box is 200 × 100 after 10 px padding, so 50% gives 100 and 25% gives 25,
         // placed at (10, 10).
         return div({.width = px(220), .height = px(120), .padding = all_sides(10)},
                    {box({.width = pct(50), .height = pct(25)})});
       },
       {800, 600},
       {{{0}, {10, 10, 100, 25}}}},
      {"column grow below a fixed header",
       [] {
         // The header takes 30 px, so the grow item gets 200 - 30 = 170 from y 30.
         return div(column({.width = px(100), .height = px(200)}),
                    {box({.height = px(30)}), box({.grow = 1, .basis = px(0)})});
       },
       {800, 600},
       {{{0}, {0, 0, 100, 30}}, {{1}, {0, 30, 100, 170}}}},
      {"max height shrinks the items of an automatic column",
       [] {
         // With no fixed height the column wants 80 px but is capped at 60. Each 40 px item loses
         // 10 by equal basis weighting and ends at 30.
         return div(column({.width = px(100), .max_height = px(60)}), box({.height = px(40)}),
                    box({.height = px(40)}));
       },
       {800, 600},
       {{{}, {0, 0, 100, 60}}, {{0}, {0, 0, 100, 30}}, {{1}, {0, 30, 100, 30}}}},
      {"justify end",
       [] {
         // The items take 50 of 100 px, so justify end puts the 50 px of free space before the
         // first item.
         return div(row({.width = px(100), .height = px(10), .justify = Justify::End}),
                    {box({.width = px(20)}), box({.width = px(30)})});
       },
       {800, 600},
       {{{0}, {50, 0, 20, 10}}, {{1}, {70, 0, 30, 10}}}},
      {"justify space between",
       [] {
         // 40 px of free space becomes two 20 px gaps, giving x positions 0, 40 and 80.
         return div(row({.width = px(100), .height = px(10), .justify = Justify::SpaceBetween}),
                    {box({.width = px(20)}), box({.width = px(20)}), box({.width = px(20)})});
       },
       {800, 600},
       {{{0}, {0, 0, 20, 10}}, {{1}, {40, 0, 20, 10}}, {{2}, {80, 0, 20, 10}}}},
      {"align and justify centre",
       [] {
         // (100 - 20) / 2 = 40 on both axes.
         return div(row({.width = px(100),
                         .height = px(100),
                         .justify = Justify::Center,
                         .align = Align::Center}),
                    {box({.width = px(20), .height = px(20)})});
       },
       {800, 600},
       {{{0}, {40, 40, 20, 20}}}},
      {"wrap breaks lines and stacks them with the row gap",
       [] {
         // 40 + 10 + 40 = 90 fits in 100 px, but a third item would need 140, so it wraps. It
         // starts at the first line's height 10 plus gap_y 4 = 14, and the container is 14 + 12 =
         // 26 high.
         return div(
             row({.wrap = true, .width = px(100), .gap_x = 10, .gap_y = 4}),
             {box({.width = px(40), .height = px(10)}), box({.width = px(40), .height = px(10)}),
              box({.width = px(40), .height = px(12)})});
       },
       {800, 600},
       {{{}, {0, 0, 100, 26}},
        {{0}, {0, 0, 40, 10}},
        {{1}, {50, 0, 40, 10}},
        {{2}, {0, 14, 40, 12}}}},
      {"absolute with right and bottom insets inside the padding box",
       [] {
         // Insets measure from the padding box, which lies inside the 1 px border: x from 1 to 199
         // and y from 1 to 99. The right edge is 199 - 16 = 183, so x is 133. The bottom edge is
         // 99 - 12 = 87, so y is 61.
         return div(
             {.width = px(200), .height = px(100), .padding = all_sides(8), .border = all_sides(1)},
             {box({.width = px(50),
                   .height = px(26),
                   .position = Position::Absolute,
                   .inset = {.right = px(16), .bottom = px(12)}})});
       },
       {800, 600},
       {{{0}, {133, 61, 50, 26}}}},
      {"absolute inset 0 covers the parent",
       [] {
         // The in-flow box before it does not move the absolute child. Inset 0 on all four sides
         // stretches it to the parent's 300 × 200.
         return div({.width = px(300), .height = px(200)},
                    {box({.height = px(50)}),
                     box({.position = Position::Absolute, .inset = {px(0), px(0), px(0), px(0)}})});
       },
       {800, 600},
       {{{1}, {0, 0, 300, 200}}}},
      {"absolute at left and top with percent",
       [] {
         // A top of 50% resolves against the parent's 100 px height, which gives y 50.
         return div({.width = px(200), .height = px(100)},
                    {box({.width = px(10),
                          .height = px(10),
                          .position = Position::Absolute,
                          .inset = {.top = pct(50), .left = px(30)}})});
       },
       {800, 600},
       {{{0}, {30, 50, 10, 10}}}},
      {"block children stack at full width",
       [] {
         // The content width is 120 - 4 = 116 from x 4. The first child spans y 2 to 12. The
         // second adds a 5 px margin, so it starts at 17 and ends at 37, which sets the auto
         // height.
         return div({.width = px(120), .padding = {.top = 2, .left = 4}},
                    {box({.height = px(10)}), box({.height = px(20), .margin = {.top = 5}})});
       },
       {800, 600},
       {{{}, {0, 0, 120, 37}}, {{0}, {4, 2, 116, 10}}, {{1}, {4, 17, 116, 20}}}},
      {"root fills the viewport width",
       [] { return div(column({.height = full()}), {box({.height = px(10)})}); },
       {640, 480},
       {{{}, {0, 0, 640, 480}}, {{0}, {0, 0, 640, 10}}}},
      {"a shrinking column item keeps its content height; a scroller takes the cut",
       [] {
         // Three lines of 20 px hold the text at 60 px. The scroller's 100 px shrinks into the 40
         // px left.
         Style text_style{.text = {.size = 10, .line_height = 20}};
         return div(column({.width = px(100), .height = px(100)}),
                    {text("a\nb\nc", text_style),
                     box({.height = px(100), .overflow_y = Overflow::Scroll})});
       },
       {800, 600},
       {{{0}, {0, 0, 100, 60}}, {{1}, {0, 60, 100, 40}}}},
      // A panel of a fixed part, a section (heading and list) that takes the rest, and a
      // button: the list's five rows scroll inside the height left, however deep the list
      // sits in the section, and the button stays in the panel.
      {"a scroller's content does not hold the boxes around it open",
       [] {
         // The section takes 100 - 30 - 20 = 50 from y 30. After its 4 px padding and the 10 px
         // heading, the nested list gets 50 - 4 - 10 = 36 from y 44. Its five rows, 200 px in all,
         // do not widen that.
         Element list = div(
             column({.grow = 1, .shrink = 1, .basis = pct(0), .overflow_y = Overflow::Scroll}), {});
         for (int i = 0; i < 5; ++i) list.child(box({.shrink = 0, .height = px(40)}));
         Element inner = div(column({.grow = 1, .shrink = 1, .basis = pct(0)}), {});
         inner.child(std::move(list));
         return div(column({.width = px(100), .height = px(100)}),
                    {box({.shrink = 0, .height = px(30)}),
                     div(column({.grow = 1, .shrink = 1, .basis = pct(0), .padding = {.top = 4}}),
                         {box({.shrink = 0, .height = px(10)}), std::move(inner)}),
                     box({.shrink = 0, .height = px(20)})});
       },
       {800, 600},
       {{{1}, {0, 30, 100, 50}},
        {{1, 0}, {0, 34, 100, 10}},
        {{1, 1, 0}, {0, 44, 100, 36}},
        {{2}, {0, 80, 100, 20}}}},
      {"a section's list grows into the height left and scrolls there",
       [] {
         // The same panel with the list directly in the section: it gets 50 - 10 = 40 from y 40.
         Element list = div(
             column({.grow = 1, .shrink = 1, .basis = pct(0), .overflow_y = Overflow::Scroll}), {});
         for (int i = 0; i < 5; ++i) list.child(box({.shrink = 0, .height = px(40)}));
         return div(column({.width = px(100), .height = px(100)}),
                    {box({.shrink = 0, .height = px(30)}),
                     div(column({.grow = 1, .shrink = 1, .basis = pct(0)}),
                         {box({.shrink = 0, .height = px(10)}), std::move(list)}),
                     box({.shrink = 0, .height = px(20)})});
       },
       {800, 600},
       {{{1}, {0, 30, 100, 50}}, {{1, 1}, {0, 40, 100, 40}}, {{2}, {0, 80, 100, 20}}}},
      {"content that does not scroll still holds its section open",
       [] {
         // Rows that do not scroll hold the section at 5 × 40 + 10 = 210 px, pushing the button to
         // y 240, past the panel's 100 px.
         Element rows = div(column({}), {});
         for (int i = 0; i < 5; ++i) rows.child(box({.shrink = 0, .height = px(40)}));
         return div(column({.width = px(100), .height = px(100)}),
                    {box({.shrink = 0, .height = px(30)}),
                     div(column({.grow = 1, .shrink = 1, .basis = pct(0)}),
                         {box({.shrink = 0, .height = px(10)}), std::move(rows)}),
                     box({.shrink = 0, .height = px(20)})});
       },
       {800, 600},
       {{{1}, {0, 30, 100, 210}}, {{2}, {0, 240, 100, 20}}}},
  };
}

// SCOPED_TRACE tags each failure with the case name. The path size tells which expectation inside
// the case failed.
TEST(LayoutTest, Table) {
  FakeMeasurer m;
  for (const LayoutCase& c : cases()) {
    SCOPED_TRACE(c.name);
    Element root = c.tree();
    LayoutBox b = compute_layout(root, c.viewport, m);
    for (const auto& [path, rect] : c.expect) {
      EXPECT_EQ(at(b, path).bounds, rect) << "path size " << path.size();
    }
  }
}

// 50 px holds 10 bytes. "aaa bbb" is 35 px, but adding " ccc" would make 55, so the line breaks
// there. "ccc dddd" is 40 px, and two lines of 12 give a height of 24.
TEST(LayoutTest, TextWrapsAtTheContainerWidthAndMeasuresLines) {
  FakeMeasurer m;  // 5 px per character at size 10
  Style s{.text = {.size = 10, .line_height = 12}};
  Element root = div({.width = px(50)}, {text("aaa bbb ccc dddd", s)});
  LayoutBox b = compute_layout(root, {800, 600}, m);
  EXPECT_EQ(b.children[0].lines, (std::vector<std::string>{"aaa bbb", "ccc dddd"}));
  EXPECT_EQ(b.children[0].bounds, (Rect{0, 0, 50, 24}));
}

// 30 px holds 6 bytes, so "/usr/local/share" splits into 6, 6 and 4 bytes. In the last case each
// character is two bytes, so exactly three characters (6 bytes) fit on the first line.
TEST(LayoutTest, AWordWiderThanTheBoxBreaksBetweenCharacters) {
  FakeMeasurer m;  // 5 px per byte at size 10
  Style s{.text = {.size = 10, .line_height = 10}};
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"/usr/local/share", {"/usr/l", "ocal/s", "hare"}},
      {"ab /usr/local", {"ab", "/usr/l", "ocal"}},
      {"ab cd /usr/local x", {"ab cd", "/usr/l", "ocal x"}},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       {"\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9"}},  // never inside a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Element root = div({.width = px(30)}, {text(c.text, s)});
    EXPECT_EQ(compute_layout(root, {800, 600}, m).children[0].lines, c.lines);
  }
}

// 40 px holds 8 bytes. "ccc d" plus the 3-byte ellipsis is exactly 8 bytes. The 10000-byte text
// fills two lines of 8 and ends with 5 bytes plus the ellipsis. A max_lines of 0 sets no limit.
// The height is always 10 per kept line.
TEST(LayoutTest, MaxLinesCutsTheTextAndEndsItsLastLineInAnEllipsis) {
  FakeMeasurer m;  // 5 px per byte at size 10; "…" is three bytes
  Style s{.text = {.size = 10, .line_height = 10}};
  struct Case {
    std::string text;
    int max_lines;
    std::vector<std::string> lines;
  } cases[] = {
      {"aaa bbb ccc", 2, {"aaa bbb", "ccc"}},  // fits: nothing cut
      {"aaa bbb ccc ddd eee", 2, {"aaa bbb", "ccc d\u2026"}},
      {"aaaa bbb cc", 1, {"aaaa\u2026"}},  // no blank before the ellipsis
      {"a\nb\nc\nd", 2, {"a", "b\u2026"}},
      {std::string(10000, 'x'), 3, {"xxxxxxxx", "xxxxxxxx", "xxxxx\u2026"}},
      // Never cut inside a character.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 x", 1, {"\xc3\xa9\xc3\xa9\u2026"}},
      {"aaa bbb ccc ddd eee", 0, {"aaa bbb", "ccc ddd", "eee"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    Style t = s;
    t.max_lines = c.max_lines;
    Element root = div({.width = px(40)}, {text(c.text, t)});
    LayoutBox b = compute_layout(root, {800, 600}, m);
    EXPECT_EQ(b.children[0].lines, c.lines);
    EXPECT_EQ(b.children[0].bounds.height, 10 * float(c.lines.size()));
  }
}

// A line that may not wrap but is held to one line ends in "…" at its box's edge, found by
// measuring, so the texts beside it keep their place: "Open \"", a name, and "\"" in 100 px.
TEST(LayoutTest, NowrapTextHeldToOneLineEndsInAnEllipsisAtItsEdge) {
  // "Open \"" is 30 px and the closing quote is 5, which leaves 65 px, or 13 bytes, for the name.
  // A 14-byte name is cut to 10 bytes plus the 15 px ellipsis, which is 65 px.
  FakeMeasurer m;  // 5 px a byte; "…" is three bytes, 15 px
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"short", "short"},
      {std::string(13, 'c'), std::string(13, 'c')},  // 65 px: fits exactly
      {std::string(14, 'c'), std::string(10, 'c') + "\u2026"},
      {std::string(200, 'c'), std::string(10, 'c') + "\u2026"},
      {"aaaaaaaaa bbbbbbbbbbbb", "aaaaaaaaa\u2026"},  // no blank before the ellipsis
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\u2026"},  // never inside a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    Element root =
        div(row({.width = px(100), .text = {.size = 10, .line_height = 10, .nowrap = true}}),
            {text("Open \"", {.shrink = 0}), text(c.name, {.min_width = px(0), .max_lines = 1}),
             text("\"", {.shrink = 0})});
    LayoutBox b = compute_layout(root, {800, 600}, m);
    const LayoutBox &open = b.children[0], &name = b.children[1], &quote = b.children[2];
    EXPECT_EQ(name.lines, std::vector<std::string>{c.shown});
    EXPECT_LE(m.width(c.shown, name.text.font), name.bounds.width);
    EXPECT_EQ(open.bounds, (Rect{0, 0, 30, 10}));
    EXPECT_EQ(name.bounds.x, 30);
    EXPECT_EQ(quote.bounds.x, name.bounds.right());
    EXPECT_LE(quote.bounds.right(), 100);
  }
}

// With basis 0 and min width 0, the label grows into 60 - 20 = 40 px, even though its 16-byte text
// measures 80 px.
TEST(LayoutTest, NowrapLabelShrinksToItsShareAndKeepsOneLine) {
  FakeMeasurer m;
  // A label that may shrink below its text (min width 0) next to a fixed button.
  Style label{.grow = 1,
              .shrink = 1,
              .basis = px(0),
              .min_width = px(0),
              .overflow_x = Overflow::Hidden,
              .text = {.size = 10, .nowrap = true}};
  Element root = div(row({.width = px(60), .height = px(20)}),
                     {div(label, {text("a long tab title")}), box({.shrink = 0, .width = px(20)})});
  LayoutBox b = compute_layout(root, {800, 600}, m);
  EXPECT_EQ(b.children[0].bounds, (Rect{0, 0, 40, 20}));
  EXPECT_EQ(b.children[0].children[0].lines.size(), 1u);
  // The line keeps all its text; painting clips it to the label.
  EXPECT_EQ(b.children[0].children[0].lines[0], "a long tab title");
  EXPECT_EQ(b.children[0].children[0].bounds.width, 40);
  EXPECT_EQ(b.children[1].bounds, (Rect{40, 0, 20, 20}));
}

// The text's longest word sets its minimum width, 8 × 5 = 40 px, so the whole 40 px overflow comes
// off the box, leaving it 0 wide.
TEST(LayoutTest, FlexItemDoesNotShrinkBelowItsLongestWordUnlessAllowed) {
  FakeMeasurer m;
  Style t{.text = {.size = 10}};
  Element root =
      div(row({.width = px(40), .height = px(20)}), {text("abcdefgh", t), box({.width = px(40)})});
  LayoutBox b = compute_layout(root, {800, 600}, m);
  EXPECT_EQ(b.children[0].bounds.width, 40);  // the word is 40 px
  EXPECT_EQ(b.children[1].bounds.width, 0);
}

// The family and size come from the outer div and the weight from the inner one. The line height
// falls back to the size times the default factor.
TEST(LayoutTest, InheritedTextStyleAndDefaults) {
  FakeMeasurer m;
  Element root = div({.text = {.color = rgb(0x112233), .size = 20, .family = "Menlo"}},
                     {div({.text = {.weight = 700}}, {text("x")})});
  LayoutBox b = compute_layout(root, {100, 100}, m);
  const ResolvedText& t = b.children[0].children[0].text;
  EXPECT_EQ(t.font, (FontSpec{"Menlo", 20, 700}));
  EXPECT_FLOAT_EQ(t.line_height, 20 * kDefaultLineHeightFactor);
  EXPECT_EQ(t.color, rgb(0x112233));

  // A line height in pixels stays when a descendant changes only the size.
  Element fixed =
      div({.text = {.size = 12, .line_height = 14}}, div({.text = {.size = 16}}, text("y")));
  LayoutBox fb = compute_layout(fixed, {100, 100}, m);
  EXPECT_EQ(fb.children[0].children[0].text.line_height, 14);
  EXPECT_EQ(fb.children[0].children[0].text.font.size, 16);
  EXPECT_EQ(fb.children[0].children[0].bounds.height, 14);
}

// The two 40 px rows make 80 px of content in a 50 px scroller.
TEST(LayoutTest, ScrollOffsetsMoveChildrenAndClampToTheContent) {
  FakeMeasurer m;
  Element root = div(column({.width = px(100), .height = px(50), .overflow_y = Overflow::Scroll}),
                     {box({.shrink = 0, .height = px(40)}), box({.shrink = 0, .height = px(40)})});
  root.id = "list";
  auto scrolled = [&](float y) {
    return compute_layout(root, {800, 600}, m,
                          [y](const std::string& key, const std::string&, const RevealRequest*) {
                            return key == "list" ? Point{0, y} : Point{};
                          });
  };
  // Scrolled by 10, the second row moves up from y 40 to 30.
  LayoutBox b = scrolled(10);
  EXPECT_EQ(b.content, (Size{100, 80}));
  EXPECT_EQ(b.children[1].bounds, (Rect{0, 30, 100, 40}));
  b = scrolled(500);  // clamped to 80 - 50
  EXPECT_EQ(b.scroll.y, 30);
  EXPECT_EQ(b.children[0].bounds.y, -30);
}

// Children passed as separate arguments keep their written order: "b" is second and sits after the
// 10 px box.
TEST(LayoutTest, ChildrenPassedAsArgumentsKeepTheirOrder) {
  FakeMeasurer m;
  Element root = div(row({.width = px(30), .height = px(10)}), box({.width = px(10)}).with_id("a"),
                     box({.width = px(20)}).with_id("b"));
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[1].id, "b");
  EXPECT_EQ(compute_layout(root, {100, 100}, m).children[1].bounds, (Rect{10, 0, 20, 10}));
}

// The hidden box is kept in the tree but marked hidden, so the next box starts at x 0.
TEST(LayoutTest, DisplayNoneTakesNoSpace) {
  FakeMeasurer m;
  Element root = div(row({.width = px(100), .height = px(10)}),
                     {box({.display = Display::None, .width = px(50)}), box({.width = px(20)})});
  LayoutBox b = compute_layout(root, {800, 600}, m);
  EXPECT_TRUE(b.children[0].hidden);
  EXPECT_EQ(b.children[1].bounds, (Rect{0, 0, 20, 10}));
}

}  // namespace
}  // namespace wexl::ui
