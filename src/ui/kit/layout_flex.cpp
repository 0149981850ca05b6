/*
 * Lays out the in-flow children of a flex container along its main axis (width for a row, height
 * for a column). flex_children turns each child into an Item with margins, base size, min and max
 * and a hypothetical size, breaks the items into lines, and lets resolve_flexible grow or shrink
 * each line's targets. It then sizes the cross axis, places items by justify and align, and hands
 * each to final_child; with no output box it only measures. Its result is always the height the
 * children take.
 */
#include "ui/kit/layout_engine.h"

// The flex half of the layout engine: base sizes, line breaking, resolving flexible lengths,
// justify and align.

namespace wexl::ui::layout_detail {

// Sets each item's target by spreading a line's free space by grow factors, or by shrink factors
// weighted by base size. Each share is clamped to the item's min and max, and items are frozen in
// rounds until none is left unfrozen or 64 rounds pass.
void Engine::resolve_flexible(std::vector<Item*>& line, float avail_main, float gap) {
  float gaps = line.size() > 1 ? gap * static_cast<float>(line.size() - 1) : 0;
  float used = gaps;
  for (Item* it : line) used += it->hyp + it->margin_main;
  // Sizes that exactly fill the line count as shrinking; the space left is then zero, so each
  // target is its base clamped.
  bool growing = used < avail_main;
  for (Item* it : line) {
    float factor = growing ? it->e->style.grow : it->e->style.shrink;
    it->target = it->hyp;
    // An item with no factor for this direction keeps its hypothetical size from the start, as
    // does one whose min or max already pushed that size against the direction of change.
    it->frozen = factor == 0 || (growing && it->base > it->hyp) || (!growing && it->base < it->hyp);
  }
  float initial_free = avail_main - used;
  std::vector<float> violation(line.size());
  for (int round = 0; round < 64; ++round) {
    float remaining = avail_main - gaps;
    float factors = 0;
    bool any = false;
    for (Item* it : line) {
      remaining -= it->margin_main + (it->frozen ? it->target : it->base);
      if (!it->frozen) {
        any = true;
        // Shrinking weighs by base size: items of base 100 and 300 with shrink 1 that must lose 80
        // lose 20 and 60.
        factors += growing ? it->e->style.grow : it->e->style.shrink * it->base;
      }
    }
    if (!any) break;
    // Grow factors summing below 1 hand out only that fraction of the first free space: 200 free
    // with a single grow of 0.5 gives 100.
    if (growing && factors < 1 && std::abs(initial_free * factors) < std::abs(remaining)) {
      remaining = initial_free * factors;
    }
    float total = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      Item* it = line[i];
      violation[i] = 0;
      if (it->frozen) continue;
      float share = growing ? it->e->style.grow : it->e->style.shrink * it->base;
      float unclamped = factors > 0 ? it->base + remaining * share / factors : it->base;
      float clamped = std::max(0.0f, clamp_to(unclamped, it->min_main, it->max_main));
      violation[i] = clamped - unclamped;
      total += violation[i];
      it->target = clamped;
    }
    for (size_t i = 0; i < line.size(); ++i) {
      Item* it = line[i];
      if (it->frozen) continue;
      // A zero total freezes every item. Otherwise only the items clamped in the direction of the
      // total freeze, and the rest share the space again next round.
      if (total == 0 || (total > 0 && violation[i] > 0) || (total < 0 && violation[i] < 0)) {
        it->frozen = true;
      }
    }
  }
}

float Engine::flex_children(const Element& e, const ResolvedText& t, float cw, float ch,
                            LayoutBox* out) {
  const Style& s = e.style;
  const bool row = s.direction == FlexDirection::Row;
  const Size pct{cw, ch};
  const float main_avail = row ? cw : ch;
  const float cross_avail = row ? ch : cw;
  const float gap_main = row ? s.gap_x : s.gap_y;
  const float gap_cross = row ? s.gap_y : s.gap_x;

  std::vector<Item> items;
  for (size_t i = 0; i < e.children.size(); ++i) {
    const Element& c = e.children[i];
    if (!in_flow(c)) continue;
    const Style& cs = c.style;
    Item it{&c, i};
    it.margin_main = row ? cs.margin.left + cs.margin.right : cs.margin.top + cs.margin.bottom;
    it.margin_cross = row ? cs.margin.top + cs.margin.bottom : cs.margin.left + cs.margin.right;
    if (row) {
      it.min_main = resolve(cs.min_width, cw);
      if (!known(it.min_main)) {
        // The automatic minimum is the min-content width, measured as if the width were automatic.
        // A child that scrolls horizontally may shrink to 0, and a specified width caps the
        // minimum.
        it.min_main = cs.overflow_x == Overflow::Visible ? intrinsic_width(c, t, true, true) : 0;
        float specified = resolve(cs.width, cw);
        if (known(specified)) it.min_main = std::min(it.min_main, specified);
      }
      it.max_main = resolve(cs.max_width, cw);
      float base = resolve(cs.basis, cw);
      if (!known(base)) base = resolve(cs.width, cw);
      if (!known(base)) base = intrinsic_width(c, t, false, true);
      it.base = base;
    } else {
      float w = resolve(cs.width, cw);
      // A stretched column item takes the content width less its cross margins, so its height is
      // measured at that width.
      if (!known(w) && s.align == Align::Stretch) w = std::max(0.0f, cw - it.margin_cross);
      if (!known(w)) {
        w = layout(c, t, {}, known(cw) ? cw - it.margin_cross : kNone, pct, nullptr).width;
      }
      it.cross = clamp_to(w, resolve(cs.min_width, cw), resolve(cs.max_width, cw));
      it.min_main = resolve(cs.min_height, ch);
      if (!known(it.min_main)) {
        it.min_main = 0;
        if (cs.overflow_y == Overflow::Visible) {
          it.min_main = least_height(c, t, it.cross, pct);
          float specified = resolve(cs.height, ch);
          if (known(specified)) it.min_main = std::min(it.min_main, specified);
        }
      }
      it.max_main = resolve(cs.max_height, ch);
      float base = resolve(cs.basis, ch);
      if (!known(base)) base = resolve(cs.height, ch);
      if (!known(base)) base = layout(c, t, {it.cross, kNone}, kNone, pct, nullptr, true).height;
      it.base = base;
    }
    if (!known(it.max_main)) it.max_main = kInf;
    it.hyp = clamp_to(it.base, it.min_main, it.max_main);
    items.push_back(it);
  }

  // Lines: one unless wrapping is on and the items overflow a definite main size.
  std::vector<std::vector<Item*>> lines(1);
  float line_used = 0;
  for (Item& it : items) {
    float outer = it.hyp + it.margin_main;
    // A line breaks only after it holds an item, so an oversized item sits alone. With main 300
    // and gap 10, items of 200 and 120 need 330, so the second starts a new line.
    if (s.wrap && known(main_avail) && !lines.back().empty() &&
        line_used + gap_main + outer > main_avail) {
      lines.emplace_back();
      line_used = 0;
    }
    line_used += (lines.back().empty() ? 0 : gap_main) + outer;
    lines.back().push_back(&it);
  }

  float cross_pos = row ? s.border.top + s.padding.top : s.border.left + s.padding.left;
  const float main_start = row ? s.border.left + s.padding.left : s.border.top + s.padding.top;
  float main_extent = 0;
  for (size_t li = 0; li < lines.size(); ++li) {
    auto& line = lines[li];
    if (known(main_avail)) {
      resolve_flexible(line, main_avail, gap_main);
    } else {
      for (Item* it : line) it->target = it->hyp;
    }
    // Cross sizes before stretching.
    float line_cross = 0;
    for (Item* it : line) {
      if (row) {
        const Style& cs = it->e->style;
        float h = resolve(cs.height, ch);
        // A row item's height is measured at its resolved width, since wrapped text depends on it.
        if (!known(h)) h = layout(*it->e, t, {it->target, kNone}, kNone, pct, nullptr).height;
        it->cross = clamp_to(h, resolve(cs.min_height, ch), resolve(cs.max_height, ch));
      }
      line_cross = std::max(line_cross, it->cross + it->margin_cross);
    }
    // A single line spans a definite cross size, so align and stretch work against the container's
    // full cross size.
    if (lines.size() == 1 && known(cross_avail)) line_cross = cross_avail;
    // Main positions by justify.
    float used = line.size() > 1 ? gap_main * static_cast<float>(line.size() - 1) : 0;
    for (Item* it : line) used += it->target + it->margin_main;
    // Overflowing items are never pulled back. With SpaceBetween, 60 free over 4 items widens each
    // gap by 20.
    float free = known(main_avail) ? std::max(0.0f, main_avail - used) : 0;
    float pos = main_start, between = gap_main;
    switch (s.justify) {
      case Justify::Start:
        break;
      case Justify::End:
        pos += free;
        break;
      case Justify::Center:
        pos += free / 2;
        break;
      case Justify::SpaceBetween:
        if (line.size() > 1) between += free / static_cast<float>(line.size() - 1);
        break;
    }
    for (Item* it : line) {
      const Style& cs = it->e->style;
      bool cross_auto = (row ? cs.height : cs.width).kind == Length::Kind::Auto;
      // Only row items stretch here; column items were given a stretched width at 285.
      if (s.align == Align::Stretch && cross_auto && row) {
        it->cross = clamp_to(std::max(0.0f, line_cross - it->margin_cross),
                             resolve(cs.min_height, ch), resolve(cs.max_height, ch));
      }
      float free_cross = line_cross - it->cross - it->margin_cross;
      float offset = 0;
      if (s.align == Align::End) offset = free_cross;
      if (s.align == Align::Center) offset = free_cross / 2;
      float before_main = row ? cs.margin.left : cs.margin.top;
      float before_cross = row ? cs.margin.top : cs.margin.left;
      float mp = pos + before_main;
      float cp = cross_pos + before_cross + offset;
      Size size = row ? Size{it->target, it->cross} : Size{it->cross, it->target};
      Point at = row ? Point{mp, cp} : Point{cp, mp};
      final_child(*it->e, t, size, at, pct, out, it->index);
      pos += it->target + it->margin_main + between;
    }
    // Drops the spacing added after the last item.
    main_extent = std::max(main_extent, pos - between - main_start);
    cross_pos += line_cross + (li + 1 < lines.size() ? gap_cross : 0);
  }
  float cross_extent =
      cross_pos - (row ? s.border.top + s.padding.top : s.border.left + s.padding.left);
  // Height of the children either way: the stacked lines in a row, the main extent in a column.
  return row ? cross_extent : main_extent;
}

}  // namespace wexl::ui::layout_detail
