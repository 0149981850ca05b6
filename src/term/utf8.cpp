#include "term/utf8.h"

namespace wexl::term {

// Follows the Unicode "maximal subpart" rule: the allowed range of the second byte excludes
// overlong forms, surrogates and code points above U+10FFFF, so each bad subsequence becomes
// exactly one U+FFFD.
Utf8Decoder::Step Utf8Decoder::feed(uint8_t b, char32_t& out) {
  if (needed_ == 0) {
    lower_ = 0x80;
    upper_ = 0xBF;
    if (b < 0x80) {
      out = b;
      return Step::done;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      needed_ = 1;
      code_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed_ = 2;
      code_ = b & 0x0F;
      if (b == 0xE0) lower_ = 0xA0;
      if (b == 0xED) upper_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed_ = 3;
      code_ = b & 0x07;
      if (b == 0xF0) lower_ = 0x90;
      if (b == 0xF4) upper_ = 0x8F;
    } else {
      out = kReplacementChar;
      return Step::done;
    }
    return Step::pending;
  }
  if (b < lower_ || b > upper_) {
    needed_ = 0;
    return Step::invalid;
  }
  lower_ = 0x80;
  upper_ = 0xBF;
  code_ = (code_ << 6) | (b & 0x3F);
  if (--needed_ != 0) return Step::pending;
  out = code_;
  return Step::done;
}

bool Utf8Decoder::reset() {
  bool had = needed_ != 0;
  needed_ = 0;
  return had;
}

}  // namespace wexl::term
