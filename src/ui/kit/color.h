#pragma once

#include <cstdint>

namespace wexl::ui {

// A colour with straight (not premultiplied) channels, each 0..1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// 0xRRGGBB, fully opaque.
constexpr Rgba rgb(uint32_t hex) {
  return Rgba{((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f,
              1.0f};
}

// 0xRRGGBBAA.
constexpr Rgba rgba(uint32_t hex) {
  return Rgba{((hex >> 24) & 0xff) / 255.0f, ((hex >> 16) & 0xff) / 255.0f,
              ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f};
}

// The colour as 0xAARRGGBB with each channel rounded to 8 bits; a cache key and a Qt colour.
constexpr uint32_t to_argb32(Rgba c) {
  auto ch = [](float v) -> uint32_t {
    float clamped = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<uint32_t>(clamped * 255.0f + 0.5f);
  };
  return (ch(c.a) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

}  // namespace wexl::ui
