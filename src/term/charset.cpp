/*
 * Maps the final byte of a charset designation to a set, and translates printed characters through
 * the DEC special graphics table when that set is active.
 */
#include "term/charset.h"

namespace wexl::term {
namespace {

// DEC special graphics for 0x5F .. 0x7E, as xterm draws them.
constexpr char32_t kDecGraphics[] = {
    U'\u00A0', U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
};

}  // namespace

// Only '0' selects DEC graphics; any other final byte, unknown ones included, gives ASCII.
Charset charset_from_final(char final) {
  return final == '0' ? Charset::dec_graphics : Charset::ascii;
}

char32_t translate(Charset set, char32_t c) {
  // The table's 32 entries cover 0x5F..0x7E, so 0x71 reads index 0x12. Characters outside that
  // range, and every character in ASCII, pass through unchanged.
  if (set == Charset::dec_graphics && c >= 0x5F && c <= 0x7E) return kDecGraphics[c - 0x5F];
  return c;
}

}  // namespace wexl::term
