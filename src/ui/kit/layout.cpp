/*
 * Lays out an element tree and places it in window coordinates. Engine works in measuring passes
 * (out null), whose sizes are cached in measured_, and final passes, which fill a LayoutBox tree
 * with bounds relative to the parent. Widths come from the style or from cached min- and
 * max-content widths, heights from content_height, which wraps text, scales assets or lays out
 * block or flex children; absolute children are placed once the parent's size is known. place then
 * shifts the boxes to window coordinates, records content extents and applies scroll offsets from
 * the ScrollLookup. compute_layout and relayout_in_place each make their own Engine, so its caches
 * last for only one call.
 */
#include "ui/kit/layout.h"

#include <utf8proc.h>

#include <bit>
#include <optional>
#include <utility>

#include "ui/kit/layout_engine.h"

namespace wexl::ui {

namespace layout_detail {

namespace {

// Columns a run of terminal text covers: wide characters take two.
int cell_columns(const std::string& s) {
  // Each code point counts at least one column, so zero-width ones still take one. Example: "a中"
  // gives 1 + 2 = 3.
  int cols = 0;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // An undecodable byte is skipped on its own and counted as U+FFFD, so that the loop always
    // advances.
    if (n <= 0) {
      n = 1;
      cp = 0xFFFD;
    }
    cols += std::max(1, utf8proc_charwidth(cp));
    p += n;
    left -= n;
  }
  return cols;
}

}  // namespace

float Engine::intrinsic_width(const Element& e, const ResolvedText& parent, bool min,
                              bool ignore_size) {
  // The cache is keyed by the element's address, min and ignore_size, and lives as long as the
  // engine.
  auto key = std::make_tuple(&e, min, ignore_size);
  if (auto it = intrinsic_.find(key); it != intrinsic_.end()) return it->second;
  const Style& s = e.style;
  ResolvedText t = inherit(parent, s.text);
  float minw = resolve(s.min_width, kNone), maxw = resolve(s.max_width, kNone);
  float result;
  // A fixed pixel width settles the width without looking at the content, unless the caller asked
  // to ignore sizes.
  if (!ignore_size && s.width.kind == Length::Kind::Px) {
    result = clamp_to(s.width.value, minw, maxw);
  } else {
    float content = 0;
    switch (e.kind) {
      case ElementKind::Text:
        // The min-content width of wrapping text is its longest word; nowrap text, and the
        // max-content case, use the widest line broken only at explicit breaks.
        if (min && !t.nowrap) {
          content = longest_word_width(e.content, t.font, m_);
        } else {
          for (const auto& line : wrap_text(e.content, t.font, std::nullopt, true, m_)) {
            content = std::max(content, m_.width(line, t.font));
          }
        }
        break;
      case ElementKind::Svg:
      case ElementKind::Image:
        content = m_.asset_size(e.content).width;
        break;
      case ElementKind::ImageFile:  // sized by its style alone
        break;
      case ElementKind::CellGrid:
        if (e.grid) {
          for (const auto& row : e.grid->rows) {
            int cols = 0;
            for (const auto& run : row) cols += cell_columns(run.text);
            // Example: a row of runs covering 80 columns with a cell width of 8 needs 640.
            content = std::max(content, cols * e.grid->cell_width);
          }
        }
        break;
      case ElementKind::Div: {
        bool row = s.display == Display::Flex && s.direction == FlexDirection::Row;
        int n = 0;
        for (const auto& c : e.children) {
          if (!in_flow(c)) continue;
          float contribution;
          // A child that clips or scrolls horizontally can shrink down to its own min-width (zero
          // when that is unknown), so its content does not raise the parent's minimum.
          if (min && c.style.overflow_x != Overflow::Visible) {
            contribution = resolve(c.style.min_width, kNone);
            if (!known(contribution)) contribution = 0;
          } else {
            contribution = intrinsic_width(c, t, min);
          }
          contribution += c.style.margin.left + c.style.margin.right;
          // In a row the children sit side by side and their widths add up, but when wrapping is
          // allowed, the minimum is the widest child, since each child can take a line of its own.
          if (row && !(min && s.wrap)) {
            content += contribution;
          } else {
            content = std::max(content, contribution);
          }
          ++n;
        }
        // Example: three children of 50 each in a row with gap_x 8 give 150 + 2 × 8 = 166.
        if (row && !(min && s.wrap) && n > 1) content += s.gap_x * (n - 1);
        break;
      }
    }
    result = clamp_to(content + hpad(s), minw, maxw);
  }
  intrinsic_.emplace(key, result);
  return result;
}

Size Engine::layout(const Element& e, const ResolvedText& parent, Known k, float avail, Size pct,
                    LayoutBox* out, bool ignore_size) {
  // The floats go into the key as bit patterns, so lookups compare exact representations; least_
  // is part of the key so that least-height measurements never serve normal ones.
  MeasureKey key{&e,
                 std::bit_cast<uint32_t>(k.w),
                 std::bit_cast<uint32_t>(k.h),
                 std::bit_cast<uint32_t>(avail),
                 std::bit_cast<uint32_t>(pct.width),
                 std::bit_cast<uint32_t>(pct.height),
                 ignore_size,
                 least_};
  // Only measuring passes use the cache; a final pass must fill `out`, so it always lays out.
  if (!out) {
    if (auto it = measured_.find(key); it != measured_.end()) return it->second;
  }
  const Style& s = e.style;
  ResolvedText t = inherit(parent, s.text);
  float minw = resolve(s.min_width, pct.width), maxw = resolve(s.max_width, pct.width);
  float minh = resolve(s.min_height, pct.height), maxh = resolve(s.max_height, pct.height);

  float w = k.w, h = k.h;
  if (!known(w) && !ignore_size) {
    w = resolve(s.width, pct.width);
    if (known(w)) w = clamp_to(w, minw, maxw);
  }
  if (!known(h) && !ignore_size) {
    h = resolve(s.height, pct.height);
    if (known(h)) h = clamp_to(h, minh, maxh);
  }
  if (!known(w)) {
    float max_content = intrinsic_width(e, parent, false, ignore_size);
    if (known(avail)) {
      float min_content = intrinsic_width(e, parent, true, ignore_size);
      // The width falls between the min- and max-content widths as space allows. Example: with
      // min-content 40 and max-content 300, avail 120 gives 120, while avail 20 gives 40.
      w = std::min(max_content, std::max(min_content, avail));
    } else {
      w = max_content;
    }
    w = clamp_to(w, minw, maxw);
  }
  float cw = std::max(0.0f, w - hpad(s));
  if (out) {
    out->text = t;
    out->hidden = false;
  }
  if (!known(h)) {
    // While a least height is measured, a vertical scroller counts as having no content, so it
    // shrinks to its padding and border.
    const bool holds_nothing = least_ && s.overflow_y == Overflow::Scroll;
    float natural = (holds_nothing ? 0 : content_height(e, t, cw, kNone, out)) + vpad(s);
    h = clamp_to(natural, minh, maxh);
    // When min- or max-height clamped the natural height, a div is laid out again with that
    // content height, so its children see the height it really has.
    if (h != natural && e.kind == ElementKind::Div) {
      content_height(e, t, cw, std::max(0.0f, h - vpad(s)), out);
    }
  } else {
    content_height(e, t, cw, std::max(0.0f, h - vpad(s)), out);
  }
  if (out) {
    out->bounds = {0, 0, w, h};
    // Absolute children come last because they are sized against this box's final padding box.
    absolute_children(e, t, {w, h}, out);
  }
  Size size{w, h};
  if (!out) measured_[key] = size;
  return size;
}

bool Engine::holds_scroller(const Element& e) {
  // The result is cached per element and found by a depth-first search over in-flow children,
  // which stops at the first vertical scroller.
  if (auto it = scrollers_.find(&e); it != scrollers_.end()) return it->second;
  bool holds = e.style.overflow_y == Overflow::Scroll;
  for (size_t i = 0; i < e.children.size() && !holds; ++i) {
    holds = in_flow(e.children[i]) && holds_scroller(e.children[i]);
  }
  scrollers_.emplace(&e, holds);
  return holds;
}

float Engine::least_height(const Element& e, const ResolvedText& parent, float width, Size pct) {
  // Without a scroller inside, the least height is the content height, and the measurement
  // taken for it (keyed without the flag) serves both.
  const bool outer = std::exchange(least_, least_ || holds_scroller(e));
  // Sizes from the style are ignored, so the height returned is what the content needs at this
  // width.
  float h = layout(e, parent, {width, kNone}, kNone, pct, nullptr, true).height;
  least_ = outer;
  return h;
}

float Engine::content_height(const Element& e, const ResolvedText& t, float cw, float ch,
                             LayoutBox* out) {
  switch (e.kind) {
    case ElementKind::Text: {
      auto lines = wrap_text(e.content, t.font, cw, t.nowrap, m_,
                             static_cast<size_t>(std::max(0, e.style.max_lines)));
      float height = static_cast<float>(lines.size()) * t.line_height;
      if (out) out->lines = std::move(lines);
      return height;
    }
    case ElementKind::Svg:
    case ElementKind::Image: {
      Size natural = m_.asset_size(e.content);
      // The asset is scaled to the content width while keeping its aspect ratio, e.g. 200×100 at
      // cw 50 is 25 tall; a zero natural width falls back to the natural height.
      return natural.width > 0 ? natural.height * cw / natural.width : natural.height;
    }
    case ElementKind::ImageFile:
      return 0;
    case ElementKind::CellGrid:
      return e.grid ? static_cast<float>(e.grid->rows.size()) * e.grid->line_height : 0;
    case ElementKind::Div:
      break;
  }
  // Child boxes exist before the flex or block pass fills them, and display:none children are
  // marked hidden up front, since those passes skip them.
  if (out) out->children.assign(e.children.size(), LayoutBox{});
  if (out) {
    for (size_t i = 0; i < e.children.size(); ++i) {
      out->children[i].hidden = e.children[i].style.display == Display::None;
    }
  }
  if (e.style.display == Display::Flex) return flex_children(e, t, cw, ch, out);
  return block_children(e, t, cw, ch, out);
}

void Engine::final_child(const Element& c, const ResolvedText& t, Size size, Point pos, Size pct,
                         LayoutBox* out, size_t index) {
  if (!out) return;
  LayoutBox& box = out->children[index];
  layout(c, t, {size.width, size.height}, kNone, pct, &box);
  box.bounds.x = pos.x;
  box.bounds.y = pos.y;
}

float Engine::block_children(const Element& e, const ResolvedText& t, float cw, float ch,
                             LayoutBox* out) {
  const Style& s = e.style;
  Size pct{cw, ch};
  float y = s.border.top + s.padding.top;
  bool first = true;
  for (size_t i = 0; i < e.children.size(); ++i) {
    const Element& c = e.children[i];
    if (!in_flow(c)) continue;
    const Style& cs = c.style;
    // The gap falls only between in-flow children, never before the first.
    if (!first) y += s.gap_y;
    first = false;
    float mw = cs.margin.left + cs.margin.right;
    float w = resolve(cs.width, cw);
    // With no width given, a child fills the content width less its horizontal margins.
    if (!known(w)) w = std::max(0.0f, cw - mw);
    w = clamp_to(w, resolve(cs.min_width, cw), resolve(cs.max_width, cw));
    // The child is first measured for its height, and final_child then lays it out again into its
    // box at the position found.
    float h = layout(c, t, {w, kNone}, kNone, pct, nullptr).height;
    y += cs.margin.top;
    final_child(c, t, {w, h}, {s.border.left + s.padding.left + cs.margin.left, y}, pct, out, i);
    y += h + cs.margin.bottom;
  }
  // The result excludes the top border and padding: two children of heights 20 and 30 with gap_y 5
  // and no margins give 55.
  return y - (s.border.top + s.padding.top);
}

void Engine::absolute_children(const Element& e, const ResolvedText& t, Size box, LayoutBox* out) {
  const Style& s = e.style;
  // Absolute children are placed in the padding box of their parent.
  float pw = std::max(0.0f, box.width - s.border.left - s.border.right);
  float ph = std::max(0.0f, box.height - s.border.top - s.border.bottom);
  Size pct{pw, ph};
  for (size_t i = 0; i < e.children.size(); ++i) {
    const Element& c = e.children[i];
    if (c.style.display == Display::None || c.style.position != Position::Absolute) continue;
    const Style& cs = c.style;
    float l = resolve(cs.inset.left, pw), r = resolve(cs.inset.right, pw);
    float tp = resolve(cs.inset.top, ph), b = resolve(cs.inset.bottom, ph);
    float mw = cs.margin.left + cs.margin.right, mh = cs.margin.top + cs.margin.bottom;
    float w = resolve(cs.width, pw);
    // With both the left and right insets known and no width, the child stretches between them,
    // less its margins.
    if (!known(w) && known(l) && known(r)) w = std::max(0.0f, pw - l - r - mw);
    float h = resolve(cs.height, ph);
    if (!known(h) && known(tp) && known(b)) h = std::max(0.0f, ph - tp - b - mh);
    if (known(w)) w = clamp_to(w, resolve(cs.min_width, pw), resolve(cs.max_width, pw));
    if (known(h)) h = clamp_to(h, resolve(cs.min_height, ph), resolve(cs.max_height, ph));
    // The space offered runs from the left inset to the padding box's right edge, less the
    // margins.
    Size size = layout(c, t, {w, h}, pw - (known(l) ? l : 0) - mw, pct, nullptr);
    // Example: pw 200, a right inset of 10 and width 50 give x = 200 − 10 − 50 = 140; with no
    // horizontal inset, the child sits at its parent's left padding.
    float x = known(l) ? l + cs.margin.left
                       : (known(r) ? pw - r - size.width - cs.margin.right
                                   : s.padding.left + cs.margin.left);
    float y = known(tp) ? tp + cs.margin.top
                        : (known(b) ? ph - b - size.height - cs.margin.bottom
                                    : s.padding.top + cs.margin.top);
    // The border is added last because the insets are measured inside the padding box.
    final_child(c, t, size, {s.border.left + x, s.border.top + y}, pct, out, i);
  }
}

}  // namespace layout_detail

using namespace layout_detail;

namespace {

bool scrolls(const Style& s) {
  return s.overflow_x == Overflow::Scroll || s.overflow_y == Overflow::Scroll;
}

// The first descendant of `e` (in tree order) that asks to be revealed, with its box relative to
// the corner `origin` of `e`; boxes are still relative to their parents here. What lies inside a
// nested scrolling container is that container's to reveal.
const Element* revealed_descendant(const Element& e, const LayoutBox& box, Point origin, Rect& at) {
  // The search is depth first in tree order, and the first match wins, even when it is hidden
  // deeper than a later sibling.
  for (size_t i = 0; i < box.children.size() && i < e.children.size(); ++i) {
    const LayoutBox& c = box.children[i];
    const Element& child = e.children[i];
    if (c.hidden) continue;
    Rect r{origin.x + c.bounds.x, origin.y + c.bounds.y, c.bounds.width, c.bounds.height};
    if (child.reveal) {
      at = r;
      return &child;
    }
    if (scrolls(child.style)) continue;
    if (const Element* found = revealed_descendant(child, c, {r.x, r.y}, at)) return found;
  }
  return nullptr;
}

// The offsets at which a scrolling container shows its first descendant that asks to be
// revealed, from that element's place relative to the container (before scrolling).
std::optional<RevealRequest> reveal_request(const Element& e, const LayoutBox& box) {
  const Style& s = e.style;
  Rect c;
  const Element* child = revealed_descendant(e, box, {0, 0}, c);
  if (!child) return std::nullopt;
  // Offsets that keep [start, start + size) inside [lead, view_end) of the scrollport.
  auto range = [](float start, float size, float lead, float view_end) {
    // Example: an element at y 500, 20 tall, in a view spanning 0 to 300: at offset 500 its top
    // meets the view's top, and at min(500, 520 − 300) = 220 its bottom meets the view's bottom.
    // An element taller than the view gives from equal to to, aligning its start.
    float to = start - lead;
    float from = std::min(to, start + size - view_end);
    return std::pair{from, to};
  };
  auto [fx, tx] = range(c.x, c.width, s.border.left, box.bounds.width - s.border.right);
  auto [fy, ty] = range(c.y, c.height, s.border.top, box.bounds.height - s.border.bottom);
  return RevealRequest{child->id, {fx, fy}, {tx, ty}};
}

// Turns parent-relative boxes into window coordinates and applies scroll offsets.
void place(const Element& e, LayoutBox& box, Point origin, const std::string& path,
           const ScrollLookup& scroll) {
  box.bounds.x += origin.x;
  box.bounds.y += origin.y;
  const Style& s = e.style;
  float ext_x = box.bounds.width, ext_y = box.bounds.height;
  for (size_t i = 0; i < box.children.size() && i < e.children.size(); ++i) {
    const LayoutBox& c = box.children[i];
    if (c.hidden) continue;
    const Style& cs = e.children[i].style;
    // The content extent reaches past each visible child by its margin and the parent's own
    // padding and border, which is what the scroll limits below are based on.
    ext_x = std::max(ext_x, c.bounds.right() + cs.margin.right + s.padding.right + s.border.right);
    ext_y =
        std::max(ext_y, c.bounds.bottom() + cs.margin.bottom + s.padding.bottom + s.border.bottom);
  }
  box.content = {ext_x, ext_y};
  box.scroll = {};
  bool sx = s.overflow_x == Overflow::Scroll, sy = s.overflow_y == Overflow::Scroll;
  if ((sx || sy) && scroll) {
    std::optional<RevealRequest> reveal = reveal_request(e, box);
    Point want = scroll(scroll_key(e, path), e.scroll_subject, reveal ? &*reveal : nullptr);
    // Scrolling is limited to the part of the content outside the box: a content height of 800 in
    // a box 300 tall allows a y offset from 0 to 500.
    if (sx) box.scroll.x = std::clamp(want.x, 0.0f, std::max(0.0f, ext_x - box.bounds.width));
    if (sy) box.scroll.y = std::clamp(want.y, 0.0f, std::max(0.0f, ext_y - box.bounds.height));
  }
  // The children are moved against the scroll offset, so scrolling down by 40 draws them 40
  // higher.
  Point child_origin{box.bounds.x - box.scroll.x, box.bounds.y - box.scroll.y};
  for (size_t i = 0; i < box.children.size() && i < e.children.size(); ++i) {
    if (box.children[i].hidden) continue;
    // The path grows by child index, which gives elements without an id a scroll key based on
    // their place in the tree.
    place(e.children[i], box.children[i], child_origin, path + "/" + std::to_string(i), scroll);
  }
}

}  // namespace

std::string scroll_key(const Element& e, const std::string& tree_path) {
  // An element with an id keeps its scroll position wherever it moves; the "#" prefix keeps keys
  // built from paths apart from ids that do not start with it.
  return e.id.empty() ? "#" + tree_path : e.id;
}

LayoutBox compute_layout(const Element& root, Size viewport, const TextMeasurer& measurer,
                         const ScrollLookup& scroll) {
  Engine engine(measurer);
  LayoutBox box;
  ResolvedText base;
  if (root.style.display == Display::None) {
    box.hidden = true;
    return box;
  }
  float w = resolve(root.style.width, viewport.width);
  float h = resolve(root.style.height, viewport.height);
  // The root always takes a definite width, the viewport's when its style gives none; its height
  // may stay unknown, leaving it at its natural height.
  if (!known(w)) w = viewport.width;
  engine.layout(root, base, {w, h}, viewport.width, viewport, &box);
  place(root, box, {0, 0}, "", scroll);
  return box;
}

LayoutBox relayout_in_place(const Element& e, const LayoutBox& old, const ResolvedText& parent,
                            const std::string& tree_path, const TextMeasurer& measurer,
                            const ScrollLookup& scroll) {
  Engine engine(measurer);
  LayoutBox box;
  if (e.style.display == Display::None) {
    box.hidden = true;
    return box;
  }
  // The subtree keeps the size and window position of its previous box; only its contents are laid
  // out again.
  const Size size{old.bounds.width, old.bounds.height};
  engine.layout(e, parent, {size.width, size.height}, size.width, size, &box);
  place(e, box, {old.bounds.x, old.bounds.y}, tree_path, scroll);
  return box;
}

}  // namespace wexl::ui
