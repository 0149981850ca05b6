#pragma once

// The layout engine's internals, shared by its two source files; not part of the layer's surface.

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "ui/kit/layout.h"

namespace wexl::ui::layout_detail {

inline constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

inline bool known(float v) { return !std::isnan(v); }

inline float resolve(Length l, float base) {
  switch (l.kind) {
    case Length::Kind::Px:
      return l.value;
    case Length::Kind::Percent:
      return known(base) ? base * l.value / 100.0f : kNone;
    case Length::Kind::Auto:
      break;
  }
  return kNone;
}

inline float clamp_to(float v, float lo, float hi) {
  if (known(hi)) v = std::min(v, hi);
  if (known(lo)) v = std::max(v, lo);
  return v;
}

inline float hpad(const Style& s) {
  return s.padding.left + s.padding.right + s.border.left + s.border.right;
}
inline float vpad(const Style& s) {
  return s.padding.top + s.padding.bottom + s.border.top + s.border.bottom;
}

inline bool in_flow(const Element& e) {
  return e.style.display != Display::None && e.style.position != Position::Absolute;
}

inline ResolvedText inherit(const ResolvedText& parent, const TextStyle& t) {
  ResolvedText r = parent;
  if (t.size) {
    r.font.size = *t.size;
    if (!r.line_height_set) r.line_height = *t.size * kDefaultLineHeightFactor;
  }
  if (t.line_height) {
    r.line_height = *t.line_height;
    r.line_height_set = true;
  }
  if (t.color) r.color = *t.color;
  if (t.family) r.font.family = *t.family;
  if (t.weight) r.font.weight = *t.weight;
  if (t.nowrap) r.nowrap = *t.nowrap;
  return r;
}

struct Known {
  float w = kNone, h = kNone;
};

class Engine {
 public:
  explicit Engine(const TextMeasurer& m) : m_(m) {}

  // Lays out `e` (with `out`) or only measures it (without). Sizes are border boxes; `k` holds
  // the sizes the parent has decided, `avail` the width a fit-content box may take, `pct` the
  // parent's content box against which percentages resolve. `ignore_size` measures the content
  // as if width and height were automatic (the automatic minimum of a flex item).
  Size layout(const Element& e, const ResolvedText& parent, Known k, float avail, Size pct,
              LayoutBox* out, bool ignore_size = false);

  // Max-content (or min-content) width of the border box.
  float intrinsic_width(const Element& e, const ResolvedText& parent, bool min,
                        bool ignore_size = false);

  // The automatic minimum height of a flex item in a column: its content height as wide as
  // `width`, where a box inside it that scrolls vertically and takes its height from its
  // container counts without its content. What such a box holds scrolls inside it, so it never
  // holds the boxes around it open; the same rule as a scrolling child's share of a
  // min-content width.
  float least_height(const Element& e, const ResolvedText& parent, float width, Size pct);
  // Whether `e` or a box laid out inside it scrolls vertically: only then does its least height
  // differ from its content height, which is then measured once for both.
  bool holds_scroller(const Element& e);

 private:
  struct Item {
    const Element* e;
    size_t index;
    float base = 0, hyp = 0, min_main = 0, max_main = kInf, target = 0;
    float margin_main = 0, margin_cross = 0;
    float cross = 0;
    bool frozen = false;
  };

  float content_height(const Element& e, const ResolvedText& t, float cw, float ch, LayoutBox* out);
  float flex_children(const Element& e, const ResolvedText& t, float cw, float ch, LayoutBox* out);
  float block_children(const Element& e, const ResolvedText& t, float cw, float ch, LayoutBox* out);
  void absolute_children(const Element& e, const ResolvedText& t, Size box, LayoutBox* out);
  void resolve_flexible(std::vector<Item*>& line, float avail_main, float gap);
  // Lays out a child at its decided size and places it; nothing when only measuring.
  void final_child(const Element& c, const ResolvedText& t, Size size, Point pos, Size pct,
                   LayoutBox* out, size_t index);

  const TextMeasurer& m_;
  // Set while `least_height` measures: scrolling boxes of automatic height hold no content.
  bool least_ = false;
  // Measurements by element, decided sizes, available width, percent base, ignore flag and
  // whether they were taken for a least height.
  using MeasureKey =
      std::tuple<const Element*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool>;
  std::map<MeasureKey, Size> measured_;
  std::map<std::tuple<const Element*, bool, bool>, float> intrinsic_;
  std::map<const Element*, bool> scrollers_;
};

}  // namespace wexl::ui::layout_detail
