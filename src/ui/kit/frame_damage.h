#pragma once
// What changed on screen between two frames: the rectangles that must be painted again. Two
// trees are compared node by node; a node painted alike in both is left alone, a changed node
// damages everything it and its subtree paint, and a terminal grid damages only the rows whose
// runs differ.

#include <vector>

#include "ui/kit/element.h"
#include "ui/kit/layout.h"
#include "ui/kit/text_measure.h"

namespace wexl::ui {

// Elements and hover groups under the pointer in one frame.
struct HoverState;

// A set of window rectangles to repaint; past a handful they are merged into one.
class Damage {
 public:
  void add(Rect r);
  bool empty() const { return rects_.empty(); }
  const std::vector<Rect>& rects() const { return rects_; }
  std::vector<Rect> take();

 private:
  std::vector<Rect> rects_;
};

// One side of a comparison: a subtree, its layout and the hover state of its frame. `alias` is
// the address under which the hover state knows the subtree's root, when the root has moved.
struct FrameSide {
  const Element& element;
  const LayoutBox& box;
  const HoverState& hover;
  const Element* alias = nullptr;
};

// Adds to `out` where the two sides paint differently.
void diff_frames(const FrameSide& before, const FrameSide& after, const TextMeasurer& measurer,
                 Damage& out);

// Everything a subtree paints, its text past its box and its unclipped children included.
Rect paint_extent(const Element& e, const LayoutBox& box, const TextMeasurer& measurer);

}  // namespace wexl::ui
