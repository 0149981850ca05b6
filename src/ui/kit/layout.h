#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/kit/element.h"
#include "ui/kit/text_measure.h"

namespace wexl::ui {

// Line height of text whose ancestors set none, relative to its font size.
inline constexpr float kDefaultLineHeightFactor = 1.618f;

// Text properties after inheritance. A line height in pixels, once set, is inherited as it is;
// until one is set the line height follows the font size.
struct ResolvedText {
  FontSpec font;
  float line_height = kRootTextSize * kDefaultLineHeightFactor;
  bool line_height_set = false;
  Rgba color{0, 0, 0, 1};
  bool nowrap = false;
  friend bool operator==(const ResolvedText&, const ResolvedText&) = default;
};

// The laid-out form of one element; children parallel the element's children.
struct LayoutBox {
  Rect bounds;          // border box in window coordinates, after the scrolling of its ancestors
  Size content;         // extent of the children from the box's own corner, at least its own size
  Point scroll;         // offset applied to the children of a scrolling container
  bool hidden = false;  // display none: no box, no paint, no hits
  ResolvedText text;
  std::vector<std::string> lines;  // text elements: one entry per line drawn
  std::vector<LayoutBox> children;
};

// The identity under which a scrolling container keeps its offset between frames: its id when
// it has one, else its position in the tree.
std::string scroll_key(const Element& e, const std::string& tree_path);

// An element inside a scrolling container that asks to be shown (see Element::reveal): its id
// and the range of offsets at which the container shows it whole, per axis. A child larger than the
// view has an empty range at the offset that shows its start.
struct RevealRequest {
  std::string id;
  Point from, to;
};

// Current scroll offset of the container with the given key, laid out showing `subject` (its
// Element::scroll_subject); none is scrolled by default. The request of the container's revealed
// child comes along, when it has one.
using ScrollLookup = std::function<Point(const std::string& key, const std::string& subject,
                                         const RevealRequest* reveal)>;

// Lays out the tree inside a viewport: a flexbox subset (direction, grow, shrink, basis, wrap,
// justify, align, gaps) plus block stacking, pixel and percent sizes with minimum and maximum,
// padding, margins, borders, absolute placement by insets and scrolling containers.
LayoutBox compute_layout(const Element& root, Size viewport, const TextMeasurer& measurer,
                         const ScrollLookup& scroll = {});

// Lays out `e` again in the box it had (`old`, in window coordinates), under the text its parent
// resolved: for a view built again alone, whose box does not depend on its content. `tree_path`
// is its place in the whole tree, for the keys of its scrolling containers.
LayoutBox relayout_in_place(const Element& e, const LayoutBox& old, const ResolvedText& parent,
                            const std::string& tree_path, const TextMeasurer& measurer,
                            const ScrollLookup& scroll = {});

}  // namespace wexl::ui
