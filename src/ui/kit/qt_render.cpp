#include "ui/kit/qt_render.h"

#include <spdlog/spdlog.h>
#include <utf8proc.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace wexl::ui {

namespace {

QColor qcolor(Rgba c) { return QColor::fromRgba(to_argb32(c)); }

// Families the platform lacks fall back: the terminal's "Menlo" (and any monospace request) to
// an installed fixed-pitch face, others to Qt's own substitution.
QString resolve_family(const std::string& family) {
  static std::map<std::string, QString> resolved;
  if (auto it = resolved.find(family); it != resolved.end()) return it->second;
  QString name = QString::fromStdString(family);
  QString result = name;
  if (family.empty()) {
    result = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  } else if (!QFontDatabase::families().contains(name)) {
    bool mono = family == "Menlo" || family == "monospace" || family == "Monaco";
    if (mono) {
      const char* candidates[] = {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono",
                                  "Monospace"};
      result = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
      for (const char* c : candidates) {
        if (QFontDatabase::families().contains(c)) {
          result = c;
          break;
        }
      }
    }
  }
  resolved.emplace(family, result);
  return result;
}

QFont make_font(const FontSpec& spec) {
  QFont f(resolve_family(spec.family));
  // Qt takes whole pixel sizes; fractional sizes round to the nearest pixel.
  f.setPixelSize(std::max(1, static_cast<int>(spec.size + 0.5f)));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(spec.weight, 100, 900)));
  f.setKerning(true);
  return f;
}

struct PaintProps {
  std::optional<Rgba> background;
  Rgba border_color;
  Rgba text_color;
  float opacity;
};

void apply_hover(PaintProps& p, const HoverStyle& h) {
  if (h.background) p.background = h.background;
  if (h.border_color) p.border_color = *h.border_color;
  if (h.text_color) p.text_color = *h.text_color;
  if (h.opacity) p.opacity = *h.opacity;
}

}  // namespace

struct Renderer::Impl {
  std::shared_ptr<const AssetSource> assets;
  mutable std::map<std::tuple<std::string, float, int>, QFontMetricsF> metrics;
  mutable std::map<std::tuple<std::string, int, int, bool, uint32_t>, QImage> svgs;
  mutable std::unordered_map<std::string, QImage> images;
  mutable std::unordered_map<std::string, QByteArray> svg_bytes;
  mutable std::unordered_map<std::string, Size> sizes;
  mutable std::map<std::tuple<std::string, float, float, bool>, QFont> grid_fonts;
  // Text widths by font and text; emptied when it grows large.
  mutable std::map<std::tuple<std::string, float, int>, std::unordered_map<std::string, float>>
      widths;
  mutable size_t width_entries = 0;

  const QFontMetricsF& metrics_for(const FontSpec& f) const {
    auto key = std::make_tuple(f.family, f.size, f.weight);
    auto it = metrics.find(key);
    if (it == metrics.end()) it = metrics.emplace(key, QFontMetricsF(make_font(f))).first;
    return it->second;
  }

  static bool is_svg(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
  }

  std::optional<AssetBytes> load(const std::string& path) const {
    if (!assets) return std::nullopt;
    auto bytes = assets->load(path);
    if (!bytes) spdlog::debug("ui: asset {} not found", path);
    return bytes;
  }

  const QByteArray* svg_source(const std::string& path) const {
    auto it = svg_bytes.find(path);
    if (it == svg_bytes.end()) {
      auto bytes = load(path);
      it = svg_bytes.emplace(path, bytes ? QByteArray(bytes->data(), bytes->size()) : QByteArray())
               .first;
    }
    return it->second.isEmpty() ? nullptr : &it->second;
  }

  // An svg rasterised at the size it is drawn, in its own colours or tinted with one.
  const QImage* svg_raster(const std::string& path, int w, int h, std::optional<Rgba> tint) const {
    if (w <= 0 || h <= 0) return nullptr;
    auto key = std::make_tuple(path, w, h, tint.has_value(), tint ? to_argb32(*tint) : 0u);
    if (auto it = svgs.find(key); it != svgs.end()) return &it->second;
    const QByteArray* src = svg_source(path);
    if (!src) return nullptr;
    QSvgRenderer svg(*src);
    if (!svg.isValid()) return nullptr;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      svg.render(&p, QRectF(0, 0, w, h));
      if (tint) {
        // Keep the coverage of every painted pixel, take the colour from the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRect(0, 0, w, h), qcolor(*tint));
      }
    }
    return &svgs.emplace(key, std::move(img)).first->second;
  }

  const QImage* image(const std::string& path) const {
    auto it = images.find(path);
    if (it == images.end()) {
      QImage img;
      if (auto bytes = load(path)) {
        img = QImage::fromData(QByteArray(bytes->data(), bytes->size()));
      }
      it = images.emplace(path, std::move(img)).first;
    }
    return it->second.isNull() ? nullptr : &it->second;
  }

  void paint_node(QPainter& p, const Element& e, const LayoutBox& b, const HoverState& hover) const;
  void paint_text(QPainter& p, const LayoutBox& b, const Style& s, Rgba color) const;
  void paint_grid(QPainter& p, const CellGrid& g, QRectF content) const;
  QFont grid_font(const CellGrid& g, bool bold) const;
};

Renderer::Renderer(std::shared_ptr<const AssetSource> assets) : impl_(std::make_unique<Impl>()) {
  impl_->assets = std::move(assets);
}

Renderer::~Renderer() = default;

void Renderer::set_assets(std::shared_ptr<const AssetSource> assets) {
  impl_->assets = std::move(assets);
  impl_->svgs.clear();
  impl_->images.clear();
  impl_->svg_bytes.clear();
  impl_->sizes.clear();
}

float Renderer::width(std::string_view text, const FontSpec& font) const {
  constexpr size_t kMaxCachedWidths = 100000;
  auto& per_font = impl_->widths[std::make_tuple(font.family, font.size, font.weight)];
  std::string key(text);
  if (auto it = per_font.find(key); it != per_font.end()) return it->second;
  float w = static_cast<float>(impl_->metrics_for(font).horizontalAdvance(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
  if (++impl_->width_entries > kMaxCachedWidths) {
    impl_->widths.clear();
    impl_->width_entries = 1;
  }
  impl_->widths[std::make_tuple(font.family, font.size, font.weight)].emplace(std::move(key), w);
  return w;
}

Size Renderer::asset_size(const std::string& path) const {
  if (auto it = impl_->sizes.find(path); it != impl_->sizes.end()) return it->second;
  Size size;
  if (Impl::is_svg(path)) {
    if (const QByteArray* src = impl_->svg_source(path)) {
      QSvgRenderer svg(*src);
      size = {static_cast<float>(svg.defaultSize().width()),
              static_cast<float>(svg.defaultSize().height())};
    }
  } else if (const QImage* img = impl_->image(path)) {
    size = {static_cast<float>(img->width()), static_cast<float>(img->height())};
  }
  impl_->sizes.emplace(path, size);
  return size;
}

size_t Renderer::cached_svgs() const { return impl_->svgs.size(); }
size_t Renderer::cached_images() const { return impl_->images.size(); }

void Renderer::paint(QPainter& painter, const WindowCore& window) const {
  if (!window.root()) return;
  impl_->paint_node(painter, *window.root(), window.root_box(), window.hover());
}

RgbaImage Renderer::render(const WindowCore& window, float scale) const {
  Size size = window.content_size();
  int w = static_cast<int>(size.width * scale + 0.5f),
      h = static_cast<int>(size.height * scale + 0.5f);
  QImage img(w, h, QImage::Format_ARGB32);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    paint(p, window);
  }
  RgbaImage out{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    std::copy(line, line + w, out.pixels.begin() + static_cast<ptrdiff_t>(y) * w);
  }
  return out;
}

void Renderer::Impl::paint_node(QPainter& p, const Element& e, const LayoutBox& b,
                                const HoverState& hover) const {
  if (b.hidden) return;
  const Style& s = e.style;
  PaintProps props{s.background, s.border_color, b.text.color, s.opacity};
  if (e.hover && hover.elements.contains(&e)) apply_hover(props, *e.hover);
  for (const auto& [group, style] : e.group_hover) {
    if (hover.groups.contains(group)) apply_hover(props, style);
  }
  if (props.opacity <= 0) return;
  p.save();
  p.setOpacity(p.opacity() * props.opacity);
  const QRectF rect(b.bounds.x, b.bounds.y, b.bounds.width, b.bounds.height);
  QPainterPath outer;
  if (s.radius > 0) outer.addRoundedRect(rect, s.radius, s.radius);
  if (props.background && props.background->a > 0) {
    if (s.radius > 0) {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.fillPath(outer, qcolor(*props.background));
      p.setRenderHint(QPainter::Antialiasing, false);
    } else {
      p.fillRect(rect, qcolor(*props.background));
    }
  }
  const Edges<float>& bw = s.border;
  QRectF inner = rect.adjusted(bw.left, bw.top, -bw.right, -bw.bottom);
  bool has_border = bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0;
  if (has_border && props.border_color.a > 0) {
    QColor c = qcolor(props.border_color);
    if (s.radius > 0) {
      float ir = std::max(0.0f, s.radius - std::max({bw.top, bw.right, bw.bottom, bw.left}));
      QPainterPath hole;
      hole.addRoundedRect(inner, ir, ir);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.fillPath(outer.subtracted(hole), c);
      p.setRenderHint(QPainter::Antialiasing, false);
    } else {
      p.fillRect(QRectF(rect.x(), rect.y(), rect.width(), bw.top), c);
      p.fillRect(QRectF(rect.x(), rect.bottom() - bw.bottom, rect.width(), bw.bottom), c);
      p.fillRect(QRectF(rect.x(), rect.y() + bw.top, bw.left, rect.height() - bw.top - bw.bottom),
                 c);
      p.fillRect(QRectF(rect.right() - bw.right, rect.y() + bw.top, bw.right,
                        rect.height() - bw.top - bw.bottom),
                 c);
    }
  }
  QRectF content =
      inner.adjusted(s.padding.left, s.padding.top, -s.padding.right, -s.padding.bottom);
  // Overflow clips what the element draws inside its borders: its own text (a long label) as
  // well as its children.
  bool clip_x = s.overflow_x != Overflow::Visible, clip_y = s.overflow_y != Overflow::Visible;
  if (clip_x || clip_y) {
    constexpr qreal kFar = 1e7;
    QRectF clip(clip_x ? inner.x() : -kFar, clip_y ? inner.y() : -kFar,
                clip_x ? inner.width() : 2 * kFar, clip_y ? inner.height() : 2 * kFar);
    if (s.radius > 0 && clip_x && clip_y) {
      QPainterPath path;
      float ir = std::max(0.0f, s.radius - std::max({bw.top, bw.right, bw.bottom, bw.left}));
      path.addRoundedRect(clip, ir, ir);
      p.setClipPath(path, Qt::IntersectClip);
    } else {
      p.setClipRect(clip, Qt::IntersectClip);
    }
  }
  switch (e.kind) {
    case ElementKind::Text:
      paint_text(p, b, s, props.text_color);
      break;
    case ElementKind::Svg:
    case ElementKind::Image: {
      bool is_svg_file = Impl::is_svg(e.content);
      if (e.kind == ElementKind::Svg || is_svg_file) {
        // Vector art is rasterised at the drawn size (device pixels), never scaled up.
        qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        int w = static_cast<int>(content.width() * dpr + 0.5),
            h = static_cast<int>(content.height() * dpr + 0.5);
        std::optional<Rgba> tint;
        if (e.kind == ElementKind::Svg) tint = e.tint.value_or(props.text_color);
        if (const QImage* img = svg_raster(e.content, w, h, tint)) {
          // The raster goes on whole device pixels, centred on the box: squeezing it into a
          // fractional box would drop a row or column of a thin stroke (a plus losing its bar).
          QPointF centre = content.center() * dpr;
          QPointF corner(std::round(centre.x() - w / 2.0), std::round(centre.y() - h / 2.0));
          p.drawImage(QRectF(corner / dpr, QSizeF(w, h) / dpr), *img);
        }
      } else if (const QImage* img = image(e.content)) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(content, *img);
      }
      break;
    }
    case ElementKind::CellGrid:
      if (e.grid) paint_grid(p, *e.grid, content);
      break;
    case ElementKind::Div:
      break;
  }
  if (!b.children.empty()) {
    // Inside a container that clips both ways (a scrolled list), children wholly outside the
    // visible part are skipped.
    std::optional<QRectF> visible;
    if (clip_x && clip_y) visible = inner;
    for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
      const LayoutBox& c = b.children[i];
      if (visible) {
        QRectF extent(c.bounds.x, c.bounds.y, std::max(c.bounds.width, c.content.width),
                      std::max(c.bounds.height, c.content.height));
        if (!extent.intersects(*visible)) continue;
      }
      paint_node(p, e.children[i], c, hover);
    }
  }
  p.restore();
}

void Renderer::Impl::paint_text(QPainter& p, const LayoutBox& b, const Style& s, Rgba color) const {
  if (b.lines.empty()) return;
  const QFontMetricsF& fm = metrics_for(b.text.font);
  p.setFont(make_font(b.text.font));
  p.setPen(qcolor(color));
  p.setRenderHint(QPainter::TextAntialiasing, true);
  float x = b.bounds.x + s.border.left + s.padding.left;
  float y = b.bounds.y + s.border.top + s.padding.top;
  float lh = b.text.line_height;
  // Each line sits centred in its line box.
  float baseline = static_cast<float>((lh - (fm.ascent() + fm.descent())) / 2 + fm.ascent());
  for (size_t i = 0; i < b.lines.size(); ++i) {
    p.drawText(QPointF(x, y + lh * static_cast<float>(i) + baseline),
               QString::fromStdString(b.lines[i]));
  }
}

// A grid font whose every advance is exactly one cell, so a run of narrow characters is drawn
// in one call and still lands on the grid.
QFont Renderer::Impl::grid_font(const CellGrid& g, bool bold) const {
  auto key = std::make_tuple(g.family, g.font_size, g.cell_width, bold);
  if (auto it = grid_fonts.find(key); it != grid_fonts.end()) return it->second;
  QFont f = make_font({g.family, g.font_size, bold ? 700 : 400});
  f.setKerning(false);
  f.setStyleStrategy(QFont::PreferDefault);
  qreal advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('M'));
  f.setLetterSpacing(QFont::AbsoluteSpacing, g.cell_width - advance);
  return grid_fonts.emplace(key, f).first->second;
}

void Renderer::Impl::paint_grid(QPainter& p, const CellGrid& g, QRectF content) const {
  const QFontMetricsF& fm = metrics_for({g.family, g.font_size, 400});
  float baseline =
      static_cast<float>((g.line_height - (fm.ascent() + fm.descent())) / 2 + fm.ascent());
  p.setRenderHint(QPainter::TextAntialiasing, true);
  QString narrow;
  for (size_t row = 0; row < g.rows.size(); ++row) {
    float y = static_cast<float>(content.y()) + g.line_height * static_cast<float>(row);
    int col = 0;
    for (const CellRun& run : g.rows[row]) {
      p.setFont(grid_font(g, run.bold));
      p.setPen(qcolor(run.fg));
      int run_start = col;
      int narrow_start = col;
      narrow.clear();
      auto flush = [&] {
        if (!narrow.trimmed().isEmpty()) {
          p.drawText(
              QPointF(content.x() + g.cell_width * static_cast<float>(narrow_start), y + baseline),
              narrow);
        }
        narrow.clear();
      };
      // Collect the run cell by cell: wide characters cover two cells and are drawn alone.
      std::vector<std::pair<int, QString>> wide;
      const auto* ptr = reinterpret_cast<const utf8proc_uint8_t*>(run.text.data());
      utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(run.text.size());
      while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(ptr, left, &cp);
        if (n <= 0) {
          n = 1;
          cp = 0xFFFD;
        }
        ptr += n;
        left -= n;
        char32_t ch = static_cast<char32_t>(cp);
        if (utf8proc_charwidth(cp) >= 2) {
          wide.emplace_back(col, QString::fromUcs4(&ch, 1));
          col += 2;
          continue;
        }
        if (narrow.isEmpty()) narrow_start = col;
        narrow += QString::fromUcs4(&ch, 1);
        col += 1;
        if (left > 0) {
          // A wide character next ends this stretch of narrow ones.
          utf8proc_int32_t next = 0;
          utf8proc_iterate(ptr, left, &next);
          if (utf8proc_charwidth(next) >= 2) flush();
        }
      }
      if (run.bg) {
        p.fillRect(QRectF(content.x() + g.cell_width * static_cast<float>(run_start), y,
                          g.cell_width * static_cast<float>(col - run_start), g.line_height),
                   qcolor(*run.bg));
      }
      flush();
      for (const auto& [at, glyph] : wide) {
        p.drawText(QPointF(content.x() + g.cell_width * static_cast<float>(at), y + baseline),
                   glyph);
      }
    }
  }
}

}  // namespace wexl::ui
