#pragma once
// Whether a text is drawn in a colour, read from pixels: glyph edges are only partly covered, so
// every pixel of the text's box must be a blend of the text's colour and the background, and
// some pixel mostly the text's colour.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace wexl::ui {

// `at(x, y)` gives 0xRRGGBB; the box is [x0, x1) × [y0, y1).
template <typename At>
bool drawn_in(At at, int x0, int y0, int x1, int y1, uint32_t ink, uint32_t paper) {
  float strongest = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      uint32_t p = at(x, y) & 0xffffff;
      float lo = 1, hi = 0;
      for (int shift : {16, 8, 0}) {
        int from = int((paper >> shift) & 0xff), to = int((ink >> shift) & 0xff);
        int got = int((p >> shift) & 0xff);
        if (std::abs(to - from) < 24) {
          // This channel cannot tell the two apart; it must still be near both.
          if (std::abs(got - from) > 24 && std::abs(got - to) > 24) return false;
          continue;
        }
        float t = float(got - from) / float(to - from);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
      }
      if (hi < lo) continue;
      if (lo < -0.1f || hi > 1.1f || hi - lo > 0.2f) return false;
      strongest = std::max(strongest, lo);
    }
  }
  return strongest > 0.6f;
}

}  // namespace wexl::ui
