#include "ui/kit/layout.h"

#include <utf8proc.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace wexl::ui {

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool known(float v) { return !std::isnan(v); }

float resolve(Length l, float base) {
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

float clamp_to(float v, float lo, float hi) {
  if (known(hi)) v = std::min(v, hi);
  if (known(lo)) v = std::max(v, lo);
  return v;
}

float hpad(const Style& s) {
  return s.padding.left + s.padding.right + s.border.left + s.border.right;
}
float vpad(const Style& s) {
  return s.padding.top + s.padding.bottom + s.border.top + s.border.bottom;
}

bool in_flow(const Element& e) {
  return e.style.display != Display::None && e.style.position != Position::Absolute;
}

ResolvedText inherit(const ResolvedText& parent, const TextStyle& t) {
  ResolvedText r = parent;
  if (t.size) {
    r.font.size = *t.size;
    r.line_height = *t.size * 1.25f;
  }
  if (t.line_height) r.line_height = *t.line_height;
  if (t.color) r.color = *t.color;
  if (t.family) r.font.family = *t.family;
  if (t.weight) r.font.weight = *t.weight;
  if (t.nowrap) r.nowrap = *t.nowrap;
  return r;
}

// Columns a run of terminal text covers: wide characters take two.
int cell_columns(const std::string& s) {
  int cols = 0;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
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

 private:
  struct Item {
    const Element* e;
    size_t index;
    float base = 0, hyp = 0, min_main = 0, max_main = kInf, target = 0;
    float margin_main = 0, margin_cross = 0;
    float cross = 0;
    bool frozen = false;
    Point pos;
  };

  float content_height(const Element& e, const ResolvedText& t, float cw, float ch, LayoutBox* out);
  float flex_children(const Element& e, const ResolvedText& t, float cw, float ch, LayoutBox* out);
  float block_children(const Element& e, const ResolvedText& t, float cw, float ch, LayoutBox* out);
  void absolute_children(const Element& e, const ResolvedText& t, Size box, LayoutBox* out);
  void resolve_flexible(std::vector<Item*>& line, float avail_main, float gap);
  Size final_child(const Element& c, const ResolvedText& t, Size size, Point pos, Size pct,
                   LayoutBox* out, size_t index);

  const TextMeasurer& m_;
  // Measurements by element, decided sizes, available width, percent base and ignore flag.
  using MeasureKey =
      std::tuple<const Element*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool>;
  std::map<MeasureKey, Size> measured_;
  std::map<std::tuple<const Element*, bool, bool>, float> intrinsic_;
};

float Engine::intrinsic_width(const Element& e, const ResolvedText& parent, bool min,
                              bool ignore_size) {
  auto key = std::make_tuple(&e, min, ignore_size);
  if (auto it = intrinsic_.find(key); it != intrinsic_.end()) return it->second;
  const Style& s = e.style;
  ResolvedText t = inherit(parent, s.text);
  float minw = resolve(s.min_width, kNone), maxw = resolve(s.max_width, kNone);
  float result;
  if (!ignore_size && s.width.kind == Length::Kind::Px) {
    result = clamp_to(s.width.value, minw, maxw);
  } else {
    float content = 0;
    switch (e.kind) {
      case ElementKind::Text:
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
      case ElementKind::CellGrid:
        if (e.grid) {
          for (const auto& row : e.grid->rows) {
            int cols = 0;
            for (const auto& run : row) cols += cell_columns(run.text);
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
          if (min && c.style.overflow_x != Overflow::Visible) {
            contribution = resolve(c.style.min_width, kNone);
            if (!known(contribution)) contribution = 0;
          } else {
            contribution = intrinsic_width(c, t, min);
          }
          contribution += c.style.margin.left + c.style.margin.right;
          if (row && !(min && s.wrap)) {
            content += contribution;
          } else {
            content = std::max(content, contribution);
          }
          ++n;
        }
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
  MeasureKey key{&e,
                 std::bit_cast<uint32_t>(k.w),
                 std::bit_cast<uint32_t>(k.h),
                 std::bit_cast<uint32_t>(avail),
                 std::bit_cast<uint32_t>(pct.width),
                 std::bit_cast<uint32_t>(pct.height),
                 ignore_size};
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
    float natural = content_height(e, t, cw, kNone, out) + vpad(s);
    h = clamp_to(natural, minh, maxh);
    if (h != natural && e.kind == ElementKind::Div) {
      content_height(e, t, cw, std::max(0.0f, h - vpad(s)), out);
    }
  } else {
    content_height(e, t, cw, std::max(0.0f, h - vpad(s)), out);
  }
  if (out) {
    out->bounds = {0, 0, w, h};
    absolute_children(e, t, {w, h}, out);
  }
  Size size{w, h};
  if (!out) measured_[key] = size;
  return size;
}

float Engine::content_height(const Element& e, const ResolvedText& t, float cw, float ch,
                             LayoutBox* out) {
  switch (e.kind) {
    case ElementKind::Text: {
      auto lines = wrap_text(e.content, t.font, cw, t.nowrap, m_);
      float height = static_cast<float>(lines.size()) * t.line_height;
      if (out) out->lines = std::move(lines);
      return height;
    }
    case ElementKind::Svg:
    case ElementKind::Image: {
      Size natural = m_.asset_size(e.content);
      return natural.width > 0 ? natural.height * cw / natural.width : natural.height;
    }
    case ElementKind::CellGrid:
      return e.grid ? static_cast<float>(e.grid->rows.size()) * e.grid->line_height : 0;
    case ElementKind::Div:
      break;
  }
  if (out) out->children.assign(e.children.size(), LayoutBox{});
  if (out) {
    for (size_t i = 0; i < e.children.size(); ++i) {
      out->children[i].hidden = e.children[i].style.display == Display::None;
    }
  }
  if (e.style.display == Display::Flex) return flex_children(e, t, cw, ch, out);
  return block_children(e, t, cw, ch, out);
}

Size Engine::final_child(const Element& c, const ResolvedText& t, Size size, Point pos, Size pct,
                         LayoutBox* out, size_t index) {
  if (!out) return size;
  LayoutBox& box = out->children[index];
  layout(c, t, {size.width, size.height}, kNone, pct, &box);
  box.bounds.x = pos.x;
  box.bounds.y = pos.y;
  return size;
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
    if (!first) y += s.gap_y;
    first = false;
    float mw = cs.margin.left + cs.margin.right;
    float w = resolve(cs.width, cw);
    if (!known(w)) w = std::max(0.0f, cw - mw);
    w = clamp_to(w, resolve(cs.min_width, cw), resolve(cs.max_width, cw));
    float h = layout(c, t, {w, kNone}, kNone, pct, nullptr).height;
    y += cs.margin.top;
    final_child(c, t, {w, h}, {s.border.left + s.padding.left + cs.margin.left, y}, pct, out, i);
    y += h + cs.margin.bottom;
  }
  return y - (s.border.top + s.padding.top);
}

void Engine::resolve_flexible(std::vector<Item*>& line, float avail_main, float gap) {
  float gaps = line.size() > 1 ? gap * static_cast<float>(line.size() - 1) : 0;
  float used = gaps;
  for (Item* it : line) used += it->hyp + it->margin_main;
  bool growing = used < avail_main;
  for (Item* it : line) {
    float factor = growing ? it->e->style.grow : it->e->style.shrink;
    it->target = it->hyp;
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
        factors += growing ? it->e->style.grow : it->e->style.shrink * it->base;
      }
    }
    if (!any) break;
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
      if (!known(w) && s.align == Align::Stretch) w = std::max(0.0f, cw - it.margin_cross);
      if (!known(w)) {
        w = layout(c, t, {}, known(cw) ? cw - it.margin_cross : kNone, pct, nullptr).width;
      }
      it.cross = clamp_to(w, resolve(cs.min_width, cw), resolve(cs.max_width, cw));
      it.min_main = resolve(cs.min_height, ch);
      if (!known(it.min_main)) {
        it.min_main = 0;
        if (cs.overflow_y == Overflow::Visible) {
          it.min_main = layout(c, t, {it.cross, kNone}, kNone, pct, nullptr, true).height;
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
        if (!known(h)) h = layout(*it->e, t, {it->target, kNone}, kNone, pct, nullptr).height;
        it->cross = clamp_to(h, resolve(cs.min_height, ch), resolve(cs.max_height, ch));
      }
      line_cross = std::max(line_cross, it->cross + it->margin_cross);
    }
    if (lines.size() == 1 && known(cross_avail)) line_cross = cross_avail;
    // Main positions by justify.
    float used = line.size() > 1 ? gap_main * static_cast<float>(line.size() - 1) : 0;
    for (Item* it : line) used += it->target + it->margin_main;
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
    main_extent = std::max(main_extent, pos - between - main_start);
    cross_pos += line_cross + (li + 1 < lines.size() ? gap_cross : 0);
  }
  float cross_extent =
      cross_pos - (row ? s.border.top + s.padding.top : s.border.left + s.padding.left);
  return row ? cross_extent : main_extent;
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
    if (!known(w) && known(l) && known(r)) w = std::max(0.0f, pw - l - r - mw);
    float h = resolve(cs.height, ph);
    if (!known(h) && known(tp) && known(b)) h = std::max(0.0f, ph - tp - b - mh);
    if (known(w)) w = clamp_to(w, resolve(cs.min_width, pw), resolve(cs.max_width, pw));
    if (known(h)) h = clamp_to(h, resolve(cs.min_height, ph), resolve(cs.max_height, ph));
    Size size = layout(c, t, {w, h}, pw - (known(l) ? l : 0) - mw, pct, nullptr);
    float x = known(l) ? l + cs.margin.left
                       : (known(r) ? pw - r - size.width - cs.margin.right
                                   : s.padding.left + cs.margin.left);
    float y = known(tp) ? tp + cs.margin.top
                        : (known(b) ? ph - b - size.height - cs.margin.bottom
                                    : s.padding.top + cs.margin.top);
    final_child(c, t, size, {s.border.left + x, s.border.top + y}, pct, out, i);
  }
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
    ext_x = std::max(ext_x, c.bounds.right() + cs.margin.right + s.padding.right + s.border.right);
    ext_y =
        std::max(ext_y, c.bounds.bottom() + cs.margin.bottom + s.padding.bottom + s.border.bottom);
  }
  box.content = {ext_x, ext_y};
  box.scroll = {};
  bool sx = s.overflow_x == Overflow::Scroll, sy = s.overflow_y == Overflow::Scroll;
  if ((sx || sy) && scroll) {
    Point want = scroll(scroll_key(e, path));
    if (sx) box.scroll.x = std::clamp(want.x, 0.0f, std::max(0.0f, ext_x - box.bounds.width));
    if (sy) box.scroll.y = std::clamp(want.y, 0.0f, std::max(0.0f, ext_y - box.bounds.height));
  }
  Point child_origin{box.bounds.x - box.scroll.x, box.bounds.y - box.scroll.y};
  for (size_t i = 0; i < box.children.size() && i < e.children.size(); ++i) {
    if (box.children[i].hidden) continue;
    place(e.children[i], box.children[i], child_origin, path + "/" + std::to_string(i), scroll);
  }
}

}  // namespace

std::string scroll_key(const Element& e, const std::string& tree_path) {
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
  if (!known(w)) w = viewport.width;
  engine.layout(root, base, {w, h}, viewport.width, viewport, &box);
  place(root, box, {0, 0}, "", scroll);
  return box;
}

}  // namespace wexl::ui
