/*
 * Value types for points, sizes and rectangles in float logical pixels, with defaulted member-wise
 * equality.
 */
#pragma once

#include <algorithm>

namespace wexl::ui {

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle in logical pixels; x and y are its top-left corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;

  float right() const { return x + width; }
  float bottom() const { return y + height; }
  // The right and bottom edges are excluded: {0,0,10,10} contains (9.9, 0) but not (10, 0).
  bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
  Rect intersect(const Rect& o) const {
    float l = std::max(x, o.x), t = std::max(y, o.y);
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    // Rectangles that do not overlap give zero width or height rather than a negative one.
    return {l, t, std::max(0.0f, r - l), std::max(0.0f, b - t)};
  }
};

}  // namespace wexl::ui
