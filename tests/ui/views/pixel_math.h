#pragma once
// Colour arithmetic for pixel samples: what a translucent black backdrop makes of a colour, and
// a comparison that allows the rounding of the painter.

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace wexl::ui::pixels {

// `rgb` (0xRRGGBB) under black at `alpha` (0..255).
inline uint32_t over_black(uint32_t rgb, uint32_t alpha) {
  auto ch = [&](int shift) {
    float c = ((rgb >> shift) & 0xff) * (1.0f - alpha / 255.0f);
    return static_cast<uint32_t>(std::lround(c)) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

// Equal within one step per channel.
inline bool near(uint32_t a, uint32_t b) {
  for (int s : {16, 8, 0}) {
    if (std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff)) > 1) return false;
  }
  return true;
}

// The sum of the channel differences.
inline int distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s : {16, 8, 0}) d += std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff));
  return d;
}

}  // namespace wexl::ui::pixels
