#include "ui/kit/qt_render.h"

#include <spdlog/spdlog.h>
#include <utf8proc.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "ui/kit/frame_damage.h"
#include "ui/kit/qt_file_images.h"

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
  mutable FileImageCache files;
  mutable std::unordered_map<std::string, QByteArray> svg_bytes;
  mutable std::unordered_map<std::string, Size> sizes;
  mutable std::map<std::tuple<std::string, float, float, bool>, QFont> grid_fonts;
  // Text widths by font and text; emptied when it grows large.
  mutable std::map<std::tuple<std::string, float, int>, std::unordered_map<std::string, float>>
      widths;
  mutable size_t width_entries = 0;
  // The shaped glyph runs of terminal rows, by font and content: a row is shaped once until it
  // changes (or the cache is emptied when it grows large).
  struct GlyphPiece {
    float x = 0;       // from the row's left edge
    float ascent = 0;  // of its font: a static text is placed by its top, not its baseline
    QStaticText text;
    QColor pen;
    bool bold = false;
  };
  struct BgPiece {
    float x = 0, width = 0;
    QColor color;
  };
  struct GlyphRow {
    std::vector<BgPiece> backgrounds;
    std::vector<GlyphPiece> glyphs;
  };
  mutable std::unordered_map<std::string, GlyphRow> glyph_rows;
  mutable uint64_t shaped_rows = 0;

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

  void paint_node(QPainter& p, const Element& e, const LayoutBox& b, const HoverState& hover,
                  const std::optional<Rect>& only, const TextMeasurer& m) const;
  void paint_text(QPainter& p, const LayoutBox& b, const Style& s, Rgba color) const;
  void paint_grid(QPainter& p, const CellGrid& g, QRectF content,
                  const std::optional<Rect>& only) const;
  const GlyphRow& glyph_row(const CellGrid& g, const std::vector<CellRun>& runs) const;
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

void Renderer::decode_files_with(FileDecoding decoding) {
  impl_->files.set_decoding(std::move(decoding));
}

bool Renderer::wait_for_decodes(std::chrono::milliseconds timeout) const {
  return impl_->files.wait_idle(timeout);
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
size_t Renderer::cached_file_images() const { return impl_->files.size(); }
size_t Renderer::cached_glyph_rows() const { return impl_->glyph_rows.size(); }
uint64_t Renderer::shaped_glyph_rows() const { return impl_->shaped_rows; }

void Renderer::paint(QPainter& painter, const WindowCore& window, std::optional<Rect> only) const {
  if (!window.root()) return;
  impl_->paint_node(painter, *window.root(), window.root_box(), window.hover(), only, *this);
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
                                const HoverState& hover, const std::optional<Rect>& only,
                                const TextMeasurer& m) const {
  if (b.hidden) return;
  const Style& s = e.style;
  // A node that paints nothing into the rectangle asked for is skipped with its subtree, when
  // the subtree cannot paint outside the node (a leaf, or a container clipping both ways).
  const bool contained = e.children.empty() ||
                         (s.overflow_x != Overflow::Visible && s.overflow_y != Overflow::Visible);
  if (only && contained) {
    Rect extent = paint_extent(e, b, m);
    if (extent.intersect(*only).width <= 0 || extent.intersect(*only).height <= 0) return;
  }
  PaintProps props{s.background, s.border_color, b.text.color, s.opacity};
  if (e.hover && hover.elements.contains(&e)) apply_hover(props, *e.hover);
  for (const auto& [group, style] : e.group_hover) {
    if (hover.groups.contains(group)) apply_hover(props, style);
  }
  if (props.opacity <= 0) return;
  // The painter's state is saved only for a node that changes what its subtree inherits (its
  // opacity or its clip): restoring a state under a rounded clip replays that clip, which costs
  // more than the node's own drawing. Pens, fonts and hints are set by each drawing itself.
  const bool clips = s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible;
  const bool saves = clips || props.opacity < 1;
  if (saves) {
    p.save();
    p.setOpacity(p.opacity() * props.opacity);
  }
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
    case ElementKind::ImageFile: {
      // Decoded at the drawn size in device pixels; until then the box shows its background.
      qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
      QSize size(static_cast<int>(content.width() * dpr + 0.5),
                 static_cast<int>(content.height() * dpr + 0.5));
      if (const QImage* img = files.get(e.content, size)) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(content, *img);
      }
      break;
    }
    case ElementKind::CellGrid:
      if (e.grid) paint_grid(p, *e.grid, content, only);
      break;
    case ElementKind::Div:
      break;
  }
  if (!b.children.empty()) {
    // Children wholly outside what the painter still shows are skipped: outside a container
    // that clips both ways (a scrolled list), or outside the clip of one further up, as the
    // cards of a section of a scrolled list are.
    std::optional<QRectF> visible;
    if (clip_x && clip_y) {
      visible = inner;
    } else if (p.hasClipping()) {
      visible = p.clipBoundingRect();
    }
    for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
      const LayoutBox& c = b.children[i];
      if (visible) {
        QRectF extent(c.bounds.x, c.bounds.y, std::max(c.bounds.width, c.content.width),
                      std::max(c.bounds.height, c.content.height));
        if (!extent.intersects(*visible)) continue;
      }
      paint_node(p, e.children[i], c, hover, only, m);
    }
  }
  if (saves) p.restore();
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

// Shapes one row: its backgrounds and its stretches of narrow characters as prepared glyph runs,
// each wide character alone on its two cells.
const Renderer::Impl::GlyphRow& Renderer::Impl::glyph_row(const CellGrid& g,
                                                          const std::vector<CellRun>& runs) const {
  constexpr size_t kMaxGlyphRows = 4096;
  std::string key = g.family;
  key.append(reinterpret_cast<const char*>(&g.font_size), sizeof g.font_size);
  key.append(reinterpret_cast<const char*>(&g.cell_width), sizeof g.cell_width);
  for (const CellRun& run : runs) {
    uint32_t colours[2] = {to_argb32(run.fg), run.bg ? to_argb32(*run.bg) : 0u};
    key.push_back(static_cast<char>(run.bold ? 2 : 1) | static_cast<char>(run.bg ? 4 : 0));
    key.append(reinterpret_cast<const char*>(colours), sizeof colours);
    key.append(run.text);
    key.push_back('\0');
  }
  if (auto it = glyph_rows.find(key); it != glyph_rows.end()) return it->second;
  if (glyph_rows.size() >= kMaxGlyphRows) glyph_rows.clear();
  ++shaped_rows;

  GlyphRow row;
  auto add_text = [&](int col, const QString& text, const CellRun& run) {
    if (text.trimmed().isEmpty()) return;
    QFont font = grid_font(g, run.bold);
    GlyphPiece piece{g.cell_width * static_cast<float>(col),
                     static_cast<float>(QFontMetricsF(font).ascent()), QStaticText(text),
                     qcolor(run.fg), run.bold};
    piece.text.setTextFormat(Qt::PlainText);
    piece.text.setPerformanceHint(QStaticText::AggressiveCaching);
    piece.text.prepare(QTransform(), font);
    row.glyphs.push_back(std::move(piece));
  };
  int col = 0;
  QString narrow;
  for (const CellRun& run : runs) {
    const int run_start = col;
    int narrow_start = col;
    narrow.clear();
    std::vector<std::pair<int, QString>> wide;
    std::vector<std::pair<int, QString>> stretches;
    // Collect the run cell by cell: wide characters cover two cells and are drawn alone.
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
        if (!narrow.isEmpty()) stretches.emplace_back(narrow_start, std::exchange(narrow, {}));
        wide.emplace_back(col, QString::fromUcs4(&ch, 1));
        col += 2;
        continue;
      }
      if (narrow.isEmpty()) narrow_start = col;
      narrow += QString::fromUcs4(&ch, 1);
      col += 1;
    }
    if (!narrow.isEmpty()) stretches.emplace_back(narrow_start, narrow);
    if (run.bg) {
      row.backgrounds.push_back({g.cell_width * static_cast<float>(run_start),
                                 g.cell_width * static_cast<float>(col - run_start),
                                 qcolor(*run.bg)});
    }
    for (const auto& [at, text] : stretches) add_text(at, text, run);
    for (const auto& [at, glyph] : wide) add_text(at, glyph, run);
  }
  return glyph_rows.emplace(std::move(key), std::move(row)).first->second;
}

void Renderer::Impl::paint_grid(QPainter& p, const CellGrid& g, QRectF content,
                                const std::optional<Rect>& only) const {
  const QFontMetricsF& fm = metrics_for({g.family, g.font_size, 400});
  const float baseline =
      static_cast<float>((g.line_height - (fm.ascent() + fm.descent())) / 2 + fm.ascent());
  p.setRenderHint(QPainter::TextAntialiasing, true);
  bool font_set = false, bold = false;
  for (size_t r = 0; r < g.rows.size(); ++r) {
    const float y = static_cast<float>(content.y()) + g.line_height * static_cast<float>(r);
    // Rows that cannot reach the rectangle asked for, their glyphs' overhang included.
    if (only &&
        (y + g.line_height + g.line_height < only->y || y - g.line_height > only->bottom())) {
      continue;
    }
    const GlyphRow& row = glyph_row(g, g.rows[r]);
    const float x = static_cast<float>(content.x());
    for (const BgPiece& bg : row.backgrounds) {
      p.fillRect(QRectF(x + bg.x, y, bg.width, g.line_height), bg.color);
    }
    for (const GlyphPiece& piece : row.glyphs) {
      if (!font_set || piece.bold != bold) {
        bold = piece.bold;
        font_set = true;
        p.setFont(grid_font(g, bold));
      }
      if (p.pen().color() != piece.pen) p.setPen(piece.pen);
      p.drawStaticText(QPointF(x + piece.x, y + baseline - piece.ascent), piece.text);
    }
  }
}

}  // namespace wexl::ui
