#pragma once
// Colours under the dimmed backdrop of the window's modals, for pixel samples.

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace wexl::ui {

// An opaque colour as it shows under black of `alpha`.
inline uint32_t over_black(uint32_t rgb, uint32_t alpha) {
  auto ch = [&](int shift) {
    float c = ((rgb >> shift) & 0xff) * (1.0f - alpha / 255.0f);
    return static_cast<uint32_t>(std::lround(c)) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

// Equal up to one step per channel, as blending rounds.
inline bool near(uint32_t a, uint32_t b) {
  for (int s : {16, 8, 0}) {
    if (std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff)) > 1) return false;
  }
  return true;
}

}  // namespace wexl::ui
