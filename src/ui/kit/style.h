#pragma once

#include <optional>
#include <string>

#include "ui/kit/color.h"

namespace wexl::ui {

// A length of the layout: automatic, logical pixels, or a percentage of the parent's content box.
struct Length {
  enum class Kind : uint8_t { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0;
  friend bool operator==(const Length&, const Length&) = default;
};

constexpr Length auto_len() { return {}; }
constexpr Length px(float v) { return {Length::Kind::Px, v}; }
constexpr Length pct(float v) { return {Length::Kind::Percent, v}; }
constexpr Length full() { return pct(100); }

template <typename T>
struct Edges {
  T top{}, right{}, bottom{}, left{};
  friend bool operator==(const Edges&, const Edges&) = default;
};

constexpr Edges<float> all_sides(float v) { return {v, v, v, v}; }
constexpr Edges<float> sides_xy(float x, float y) { return {y, x, y, x}; }

// Block stacks children top to bottom at full width; Flex lays them out by the flex fields.
enum class Display : uint8_t { Block, Flex, None };
enum class FlexDirection : uint8_t { Row, Column };
enum class Justify : uint8_t { Start, End, Center, SpaceBetween };
enum class Align : uint8_t { Stretch, Start, End, Center };
enum class Position : uint8_t { Relative, Absolute };
enum class Overflow : uint8_t { Visible, Hidden, Scroll };
enum class Cursor : uint8_t { Default, PointingHand, IBeam, ResizeLeftRight, ResizeUpDown };

// Text properties; unset fields are inherited from the nearest ancestor that sets them.
struct TextStyle {
  std::optional<Rgba> color;
  std::optional<float> size;         // px
  std::optional<float> line_height;  // px
  std::optional<std::string> family;
  std::optional<int> weight;   // 100..900
  std::optional<bool> nowrap;  // lines are not wrapped, clipped by the parent (see max_lines)
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The style record of one element. Lengths are logical pixels unless a Length says otherwise.
struct Style {
  Display display = Display::Block;
  FlexDirection direction = FlexDirection::Row;
  bool wrap = false;
  float grow = 0;
  float shrink = 1;
  Length basis;
  Length width, height;
  Length min_width, min_height, max_width, max_height;
  Edges<float> padding, margin;
  float gap_x = 0, gap_y = 0;  // between columns and between rows
  Justify justify = Justify::Start;
  Align align = Align::Stretch;
  Position position = Position::Relative;
  Edges<Length> inset;  // for absolute position; Auto sides are unset
  Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;

  Edges<float> border;  // widths per side
  Rgba border_color{0, 0, 0, 0};
  float radius = 0;
  std::optional<Rgba> background;
  float opacity = 1;
  TextStyle text;
  // A text element draws at most this many lines, the last ending in "…" when more were cut;
  // 0 draws them all. With nowrap, a line wider than the element's box also ends in "…" at
  // the box's edge. Not inherited.
  int max_lines = 0;
  std::optional<Cursor> cursor;
  friend bool operator==(const Style&, const Style&) = default;
};

// The paint-only changes applied while the element, or its hover group, is under the pointer.
// They never move anything, so hover cannot change the layout.
struct HoverStyle {
  std::optional<Rgba> background;
  std::optional<Rgba> border_color;
  std::optional<Rgba> text_color;
  std::optional<float> opacity;
  std::optional<Cursor> cursor;
  friend bool operator==(const HoverStyle&, const HoverStyle&) = default;
};

}  // namespace wexl::ui
