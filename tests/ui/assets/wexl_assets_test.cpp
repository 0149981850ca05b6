/*
 * Checks the bundled asset set served by WexlAssets: which paths exist and in what order, that
 * each SVG parses with its expected view box and paints something, and that tintable glyphs are
 * pure black line art. It also checks that the single PNG has the expected format and that
 * templated files are built once and shared. kRows is the reference table the tests walk.
 * load_text, matches and rasterise turn loaded bytes into text, regex captures and a Qt-rendered
 * image. The tests compare data() pointers to show that the same bytes are handed out across
 * instances and threads.
 */
#include "ui/assets/wexl_assets.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <latch>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/gui_app.h"

// fontconfig keeps its caches until exit; those are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace wexl::ui {
namespace {

// One expected asset. width is nullptr for files that aren't tintable glyphs, which the glyph test
// skips. It is "" for a filled glyph, which must carry no stroke-width attribute at all.
struct AssetRow {
  const char* path;
  QRectF view_box;    // empty for the PNG
  const char* width;  // the stroke width of a glyph of "icons/", "" for a filled one
};

// The 24 × 24 view box at the origin shared by the glyphs and most brand marks.
const QRectF kBox24(0, 0, 24, 24);

// The whole set in the order listing gives it.
const AssetRow kRows[35] = {
    {"wexl.svg", QRectF(0, 0, 128, 128), nullptr},
    {"wexl-dark.svg", QRectF(0, 0, 128, 128), nullptr},
    {"icons/chevron-down.svg", kBox24, "2"},
    {"icons/chevron-right.svg", kBox24, "2"},
    {"icons/plus.svg", kBox24, "2"},
    {"icons/folder.svg", kBox24, "1.8"},
    {"icons/folder-plus.svg", kBox24, "1.8"},
    {"icons/repo.svg", kBox24, "1.8"},
    {"icons/panel-left.svg", kBox24, "1.8"},
    {"icons/settings.svg", kBox24, "1.75"},
    {"icons/x.svg", kBox24, "2"},
    {"icons/search.svg", kBox24, "1.9"},
    {"icons/split-right.svg", kBox24, "1.8"},
    {"icons/split-down.svg", kBox24, "1.8"},
    {"icons/terminal.svg", kBox24, "2"},
    {"icons/star.svg", kBox24, "1.85"},
    {"icons/star-filled.svg", kBox24, "1.85"},
    {"icons/trash.svg", kBox24, "1.8"},
    {"icons/ellipsis.svg", kBox24, ""},
    {"icons/pin.svg", kBox24, "1.8"},
    {"icons/provider-ssh.svg", kBox24, "1.8"},
    {"icons/provider-generic.svg", kBox24, "1.8"},
    {"brands/aws-dark.svg", kBox24, nullptr},
    {"brands/aws-light.svg", kBox24, nullptr},
    {"brands/plim-dark.svg", QRectF(0, -18, 498, 498), nullptr},
    {"brands/plim-light.svg", QRectF(0, -18, 498, 498), nullptr},
    {"brands/claude.svg", kBox24, nullptr},
    {"brands/openai-dark.svg", kBox24, nullptr},
    {"brands/openai-light.svg", kBox24, nullptr},
    {"brands/antigravity.svg", QRectF(22, 22, 92, 92), nullptr},
    {"brands/docker.svg", kBox24, nullptr},
    {"brands/kubernetes.svg", kBox24, nullptr},
    {"brands/apple-dark.svg", kBox24, nullptr},
    {"brands/apple-light.svg", kBox24, nullptr},
    {"brands/orbstack.png", QRectF(), nullptr},
};

// A missing asset gives an empty string, so later find() checks fail instead of dereferencing
// nothing.
std::string load_text(const std::string& path) {
  auto bytes = WexlAssets().load(path);
  return bytes ? std::string(bytes->view()) : std::string();
}

// Collects capture group 1 of every match, in text order; every regex passed here needs at least
// one group.
std::vector<std::string> matches(const std::string& text, const std::regex& re) {
  std::vector<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
    out.push_back((*it)[1].str());
  }
  return out;
}

// Rasterises an svg with Qt's own renderer; transparent where nothing is painted.
QImage rasterise(const std::string& bytes, int size) {
  QSvgRenderer svg(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // ARGB32 filled transparent, so alpha 0 marks exactly the pixels the SVG left unpainted.
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  svg.render(&p);
  return img;
}

class WexlAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override { gui_app(); }
  WexlAssets assets;
};

// list ignores its argument: an empty, a matching, a partial and a non-matching prefix all give
// the full 35 paths in kRows order.
TEST_F(WexlAssetsTest, ListsAllPathsInOrderWhateverThePrefix) {
  for (const char* prefix : {"", "brands/", "icons/x", "nothing"}) {
    std::vector<std::string> paths = assets.list(prefix);
    ASSERT_EQ(paths.size(), 35u) << prefix;
    for (size_t i = 0; i < 35; ++i) EXPECT_EQ(paths[i], kRows[i].path) << prefix << " " << i;
  }
}

// The PNG row has an empty view box, so it only gets the presence and non-empty checks. Each SVG
// must paint more than 20 pixels when rendered at 48 px.
TEST_F(WexlAssetsTest, EverySvgIsValidWithItsViewBox) {
  for (const AssetRow& row : kRows) {
    SCOPED_TRACE(row.path);
    auto bytes = assets.load(row.path);
    ASSERT_TRUE(bytes);
    ASSERT_GT(bytes->size(), 0u);
    if (row.view_box.isEmpty()) continue;
    QSvgRenderer svg(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBoxF(), row.view_box);
    // Something is painted inside the view box.
    QImage img = rasterise(std::string(bytes->view()), 48);
    int painted = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) painted += qAlpha(img.pixel(x, y)) > 0;
    EXPECT_GT(painted, 20);
    // Every placeholder of the templates was replaced.
    EXPECT_EQ(bytes->view().find("__"), std::string_view::npos);
  }
}

// Glyphs are drawn in the caller's tint, so they must paint nothing but black, with the stroke
// width the views are designed around.
TEST_F(WexlAssetsTest, GlyphsAreBlackLineArtWithTheirStrokeWidth) {
  // width_re captures every stroke-width value. paint_re captures every fill or stroke value; it
  // doesn't match stroke-width because the name must be followed directly by =".
  const std::regex width_re(R"re(stroke-width="([^"]*)")re");
  const std::regex paint_re(R"re((?:fill|stroke)="([^"]*)")re");
  for (const AssetRow& row : kRows) {
    if (!row.width) continue;
    SCOPED_TRACE(row.path);
    std::string text = load_text(row.path);
    std::vector<std::string> widths = matches(text, width_re);
    // An empty expected width marks a filled glyph.
    if (*row.width == '\0') {
      EXPECT_TRUE(widths.empty());
    } else {
      ASSERT_FALSE(widths.empty());
      for (const std::string& w : widths) EXPECT_EQ(w, row.width);
    }
    for (const std::string& paint : matches(text, paint_re)) {
      EXPECT_TRUE(paint == "#000" || paint == "none") << paint;
    }
    // Inline style attributes are rejected because colours set there would escape the paint regex.
    EXPECT_EQ(text.find("style="), std::string::npos);
    // The render confirms the text checks: any pixel with alpha above zero must have zero RGB, so
    // anti-aliasing may change only alpha.
    QImage img = rasterise(text, 48);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) {
        QRgb p = img.pixel(x, y);
        if (qAlpha(p) == 0) continue;
        ASSERT_EQ(p & 0xFFFFFF, 0u) << x << "," << y;
      }
    }
  }
  EXPECT_NE(load_text("icons/settings.svg").find(R"(stroke-linecap="square")"), std::string::npos);
  // The plain star has exactly two paint attributes, fill none then stroke black.
  EXPECT_EQ(matches(load_text("icons/star.svg"), paint_re),
            (std::vector<std::string>{"none", "#000"}));  // an outline only
  EXPECT_NE(load_text("icons/star-filled.svg").find(R"(fill="#000")"), std::string::npos);
}

// Byte 0 isn't checked. Bytes 1–3 of the PNG signature spell "PNG", the IHDR chunk type sits at
// offset 12, and bytes 24 and 25 are its bit depth and colour type. The minimum length of 34 keeps
// those offsets inside the data.
TEST_F(WexlAssetsTest, PngIsAn8BitRgbaImageOf64Pixels) {
  std::string png = load_text("brands/orbstack.png");
  ASSERT_GT(png.size(), 33u);
  ASSERT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(static_cast<unsigned char>(png[24]), 8);  // bits per channel
  EXPECT_EQ(static_cast<unsigned char>(png[25]), 6);  // colour with alpha
  QImage img = QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(64, 64));
  EXPECT_TRUE(img.hasAlphaChannel());
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // a round mark: the corner shows through
  EXPECT_EQ(qAlpha(img.pixel(32, 10)), 255);
}

// The light logo carries a white fill. The dark logo uses a dark fill and a light stroke, and
// neither of the light logo's colours appears in it.
TEST_F(WexlAssetsTest, TemplatedFilesCarryTheirColours) {
  std::string logo = load_text("wexl.svg");
  EXPECT_NE(logo.find(R"(fill="#fff")"), std::string::npos);
  EXPECT_NE(logo.find("<title>wexl</title>"), std::string::npos);
  std::string dark = load_text("wexl-dark.svg");
  EXPECT_NE(dark.find(R"(fill="#12161f")"), std::string::npos);
  EXPECT_NE(dark.find(R"(stroke="#e8edf4")"), std::string::npos);
  EXPECT_EQ(dark.find("#fff"), std::string::npos);
  EXPECT_EQ(dark.find("#181b20"), std::string::npos);

  struct Pair {
    const char *dark, *light, *dark_colour, *light_colour;
  } pairs[] = {
      {"brands/aws-dark.svg", "brands/aws-light.svg", "#F1F5F9", "#232F3E"},
      {"brands/plim-dark.svg", "brands/plim-light.svg", "#5B7CFA", "#263FA9"},
      {"brands/openai-dark.svg", "brands/openai-light.svg", "#F1F5F9", "#0D0D0D"},
      {"brands/apple-dark.svg", "brands/apple-light.svg", "#E2E8F0", "#1E293B"},
  };
  // Each colour string is '#' plus hex digits, with no regex metacharacters, so as a pattern it
  // matches only itself literally.
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.dark);
    std::string d = load_text(p.dark), l = load_text(p.light);
    ASSERT_NE(d.find(p.dark_colour), std::string::npos);
    ASSERT_NE(l.find(p.light_colour), std::string::npos);
    // The two variants differ only in the substituted colour.
    EXPECT_EQ(std::regex_replace(d, std::regex(p.dark_colour), p.light_colour), l);
  }
  // The AWS orange is shared, so it appears in both variants unchanged.
  EXPECT_NE(load_text("brands/aws-dark.svg").find(R"(fill="#FF9900")"), std::string::npos);
  EXPECT_NE(load_text("brands/aws-light.svg").find(R"(fill="#FF9900")"), std::string::npos);
}

// A fresh WexlAssets must return the same data pointer as the fixture's instance, so the bytes
// live in storage shared by all instances. The paths cover a static glyph, a templated logo and
// the PNG.
TEST_F(WexlAssetsTest, LoadsHandOutTheSameBytesEachTime) {
  for (const char* path : {"icons/plus.svg", "wexl-dark.svg", "brands/orbstack.png"}) {
    auto first = assets.load(path), second = WexlAssets().load(path);
    ASSERT_TRUE(first && second) << path;
    EXPECT_EQ(first->data(), second->data()) << path;
    EXPECT_EQ(first->size(), second->size()) << path;
  }
}

// Lookup is exact: no case folding, trimming, leading slash, dot segments or bare directory names.
// Template source names and wrong extensions are not served either.
TEST_F(WexlAssetsTest, AnyOtherPathIsNoAsset) {
  for (const char* path :
       {"icons/Plus.svg", "Icons/plus.svg", "/icons/plus.svg", "icons/", "icons", "",
        "icons/plus.sv", "icons/plus.svg ", " icons/plus.svg", "icons/plus.svg/", "./wexl.svg",
        "brands/../wexl.svg", "brands/aws-template.svg", "brands/orbstack.svg"}) {
    EXPECT_FALSE(assets.load(path)) << '"' << path << '"';
  }
}

// Eight threads each load the same templated file from their own instance. builds_of must count a
// single build, and every thread must get the same non-null data pointer.
TEST_F(WexlAssetsTest, ConcurrentFirstLoadsBuildATemplatedFileOnce) {
  const char* path = "brands/openai-light.svg";
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<const char*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // The latch holds every thread until all eight have arrived, so the first loads start
      // together and race.
      start.arrive_and_wait();
      auto bytes = WexlAssets().load(path);
      seen[i] = bytes ? bytes->data() : nullptr;
    });
  }
  for (std::thread& t : threads) t.join();
  // builds_of is static and counts per path across all instances.
  EXPECT_EQ(WexlAssets::builds_of(path), 1);
  EXPECT_EQ(std::set<const char*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(WexlAssets::builds_of("icons/plus.svg"), 0);  // a static file is never built
}

}  // namespace
}  // namespace wexl::ui
