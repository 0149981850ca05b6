#pragma once
// Picture files made by the tests: a PNG of one colour, and one whose header declares a picture
// far larger than the file.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace wexl::ui::testing {

// Writes a PNG of `w` × `h` pixels of the colour 0xRRGGBB to `path`; returns the path as text.
inline std::string write_solid_png(const std::filesystem::path& path, int w, int h, uint32_t rgb) {
  std::filesystem::create_directories(path.parent_path());
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(rgb));
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
  return path.string();
}

namespace png_bytes {

inline uint32_t crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

inline std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

inline std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

}  // namespace png_bytes

// Writes a PNG of about 200 KiB whose header declares `side` × `side` pixels.
inline std::string write_declaring_png(const std::filesystem::path& path, uint32_t side) {
  using namespace png_bytes;
  std::string header = be32(side) + be32(side) + std::string("\x08\x02\x00\x00\x00", 5);
  std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                      chunk("IDAT", std::string(200 * 1024, '\0')) + chunk("IEND", "");
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

}  // namespace wexl::ui::testing
