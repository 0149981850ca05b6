/*
 * Computes repaint rectangles by walking two element trees and their layouts in step. same_node
 * decides whether a node paints alike, which includes its style, layout, grid metrics and the
 * hover styles in effect. A differing node adds both its old and new paint_extent, while a
 * matching one with a grid adds only the changed rows and then recurses into its children. Damage
 * collects the rectangles, absorbing contained or stacked ones and collapsing to a single bounding
 * box past kMaxDamageRects.
 */
#include "ui/kit/frame_damage.h"

#include <algorithm>

#include "ui/kit/window_core.h"

namespace wexl::ui {
namespace {

// More rectangles than this are merged into their bounding box.
constexpr size_t kMaxDamageRects = 24;
// Glyphs may reach a little past their row (accents, descenders): a changed row repaints a
// sliver of its neighbours too, drawn again alike.
constexpr float kRowBleed = 2;

// An empty rectangle is skipped rather than united, so that a default Rect at the origin does not
// stretch the result to (0, 0).
Rect unite(const Rect& a, const Rect& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
  return {l, t, std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t};
}

bool clips_both(const Style& s) {
  return s.overflow_x != Overflow::Visible && s.overflow_y != Overflow::Visible;
}

bool hovered(const Element& e, const FrameSide& side) {
  // The root of a side is looked up under its alias when one is given, since the hover state knows
  // it by its old address.
  const Element* key = &e == &side.element && side.alias ? side.alias : &e;
  return side.hover.elements.contains(key);
}

// The hover styles in effect on a node: its own and those of its active groups.
std::vector<HoverStyle> active_hover(const Element& e, const FrameSide& side) {
  std::vector<HoverStyle> out;
  if (e.hover && hovered(e, side)) out.push_back(*e.hover);
  for (const auto& [group, style] : e.group_hover) {
    if (side.hover.groups.contains(group)) out.push_back(style);
  }
  return out;
}

// Whether a node paints itself alike in both frames, its children and grid rows aside.
bool same_node(const Element& a, const LayoutBox& ab, const FrameSide& sa, const Element& b,
               const LayoutBox& bb, const FrameSide& sb) {
  if (ab.hidden != bb.hidden) return false;
  // Two hidden nodes paint nothing, so their contents do not matter.
  if (ab.hidden) return true;
  if (a.kind != b.kind || !(a.style == b.style) || a.content != b.content || a.tint != b.tint) {
    return false;
  }
  if (!(ab.bounds == bb.bounds) || !(ab.scroll == bb.scroll) || !(ab.content == bb.content) ||
      !(ab.text == bb.text) || ab.lines != bb.lines) {
    return false;
  }
  if (a.children.size() != b.children.size() || ab.children.size() != bb.children.size()) {
    return false;
  }
  if (bool(a.grid) != bool(b.grid) || (a.grid && !a.grid->same_metrics(*b.grid))) return false;
  // Comparing the hover styles in effect, rather than the pointer position, means that moving the
  // pointer within an element damages nothing.
  return active_hover(a, sa) == active_hover(b, sb);
}

Rect row_rect(const LayoutBox& box, const Style& s, const CellGrid& g, size_t row) {
  // Example: with bounds.y 100, a top border of 1, top padding of 4 and a line height of 16, row 2
  // starts at 137, giving a rectangle from y 135 with a height of 20 across the full box width.
  float top = box.bounds.y + s.border.top + s.padding.top + g.line_height * float(row);
  return {box.bounds.x, top - kRowBleed, box.bounds.width, g.line_height + 2 * kRowBleed};
}

void diff_grid(const Element& a, const Element& b, const LayoutBox& box, Damage& out) {
  const auto& ra = a.grid->rows;
  const auto& rb = b.grid->rows;
  for (size_t r = 0; r < std::max(ra.size(), rb.size()); ++r) {
    // A row present on only one side counts as changed, so grids that grew or shrank damage the
    // extra rows.
    if (r < ra.size() && r < rb.size() && ra[r] == rb[r]) continue;
    out.add(row_rect(box, b.style, *b.grid, r));
  }
}

void diff_node(const Element& a, const LayoutBox& ab, const FrameSide& sa, const Element& b,
               const LayoutBox& bb, const FrameSide& sb, const TextMeasurer& m, Damage& out) {
  // A changed node damages where it painted before as well as where it paints now, which covers
  // both moves and resizes.
  if (!same_node(a, ab, sa, b, bb, sb)) {
    if (!ab.hidden) out.add(paint_extent(a, ab, m));
    if (!bb.hidden) out.add(paint_extent(b, bb, m));
    return;
  }
  if (ab.hidden) return;
  // same_node has already matched the grid metrics; the rows are visited only when a.grid and
  // b.grid compare unequal.
  if (a.grid && a.grid != b.grid) diff_grid(a, b, bb, out);
  for (size_t i = 0; i < a.children.size(); ++i) {
    diff_node(a.children[i], ab.children[i], sa, b.children[i], bb.children[i], sb, m, out);
  }
}

}  // namespace

void Damage::add(Rect r) {
  if (r.width <= 0 || r.height <= 0) return;
  // Example: with {0,10,100,20} held and {0,30,100,20} added, both share x and width and the first
  // ends where the second starts, so the held rectangle becomes {0,10,100,40}.
  for (Rect& have : rects_) {
    // A rectangle inside one already there adds nothing; one sharing an edge and a span joins it.
    if (have.intersect(r) == r) return;
    bool stacked =
        have.x == r.x && have.width == r.width && (have.bottom() >= r.y && r.bottom() >= have.y);
    // When the new rectangle contains the held one, the union is the new rectangle, which replaces
    // it in place.
    if (stacked || r.intersect(have) == have) {
      have = unite(have, r);
      return;
    }
  }
  rects_.push_back(r);
  // Once past the limit, every rectangle is replaced by their single bounding box, trading repaint
  // area for fewer draw calls.
  if (rects_.size() > kMaxDamageRects) {
    Rect all;
    for (const Rect& x : rects_) all = unite(all, x);
    rects_ = {all};
  }
}

// take hands over the collected rectangles and leaves the set empty for the next frame.
std::vector<Rect> Damage::take() { return std::exchange(rects_, {}); }

Rect paint_extent(const Element& e, const LayoutBox& box, const TextMeasurer& measurer) {
  if (box.hidden) return {};
  Rect r = box.bounds;
  // Wrapped lines can be wider than the box, so the widest measured line plus the horizontal
  // border and padding extends the extent.
  if (!box.lines.empty()) {
    float widest = 0;
    for (const auto& line : box.lines)
      widest = std::max(widest, measurer.width(line, box.text.font));
    const Style& s = e.style;
    r = unite(r, {box.bounds.x, box.bounds.y,
                  widest + s.border.left + s.padding.left + s.padding.right + s.border.right,
                  box.text.line_height * float(box.lines.size()) + s.border.top + s.padding.top});
  }
  // A node that clips on both axes cannot paint outside its own box, so its grid and children are
  // not consulted.
  if (clips_both(e.style)) return r;
  if (e.grid) {
    r = unite(r, {box.bounds.x, box.bounds.y, box.bounds.width,
                  e.grid->line_height * float(e.grid->rows.size()) + e.style.padding.top +
                      e.style.border.top});
  }
  // Children are united recursively, each contributing its own text and unclipped descendants.
  for (size_t i = 0; i < e.children.size() && i < box.children.size(); ++i) {
    r = unite(r, paint_extent(e.children[i], box.children[i], measurer));
  }
  return r;
}

void diff_frames(const FrameSide& before, const FrameSide& after, const TextMeasurer& measurer,
                 Damage& out) {
  diff_node(before.element, before.box, before, after.element, after.box, after, measurer, out);
}

}  // namespace wexl::ui
