/*
 * Folds an SGR parameter list into the pen from left to right, so a later parameter overrides an
 * earlier one in the same list. apply_sgr walks the list. For 38 and 48 it calls colon_color when
 * the parameter carries ':' sub-values, and semicolon_color otherwise. semicolon_color reads the
 * parameters that follow and moves the shared index past them.
 */
#include "term/sgr.h"

#include <optional>

namespace wexl::term {
namespace {

// Values above 255 are capped at 255, so 300 becomes 255.
uint8_t clamp8(uint16_t v) { return v > 255 ? 255 : uint8_t(v); }

// Extended colour in the ':' form, all inside one group: 38:5:n, 38:2:r:g:b, 38:2:cs:r:g:b.
std::optional<Color> colon_color(std::span<const uint16_t> g) {
  if (g.size() >= 3 && g[1] == 5) return Color::indexed(clamp8(g[2]));
  // Size 6 or more skips the colour space in g[2], so 38:2:0:10:20:30 gives rgb(10,20,30). Size 5
  // has no colour space: 38:2:10:20:30 gives the same colour. Any shorter group yields nothing.
  if (g.size() >= 6 && g[1] == 2) return Color::rgb(clamp8(g[3]), clamp8(g[4]), clamp8(g[5]));
  if (g.size() == 5 && g[1] == 2) return Color::rgb(clamp8(g[2]), clamp8(g[3]), clamp8(g[4]));
  return std::nullopt;
}

// Extended colour in the ';' form starting at group i (the 38, 48); advances i past what it
// used. An incomplete or unknown form uses up the rest of the list, as xterm does.
std::optional<Color> semicolon_color(const Params& p, size_t& i) {
  const size_t n = p.size();
  if (i + 1 >= n) {
    i = n;
    return std::nullopt;
  }
  switch (p.at(i + 1)) {
    case 5:
      if (i + 2 < n) {
        uint8_t index = clamp8(p.at(i + 2));
        // Leaves i on the last value used, and the caller's ++i steps past it, so 38;5;196;1 then
        // applies bold.
        i += 2;
        return Color::indexed(index);
      }
      break;
    case 2:
      if (i + 4 < n) {
        Color c = Color::rgb(clamp8(p.at(i + 2)), clamp8(p.at(i + 3)), clamp8(p.at(i + 4)));
        i += 4;
        return c;
      }
      break;
  }
  i = n;
  return std::nullopt;
}

}  // namespace

void apply_sgr(const Params& params, Style& pen) {
  if (params.empty()) {
    pen = Style{};
    return;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const uint16_t v = params.at(i);
    if (v == 38 || v == 48) {
      auto g = params.group(i);
      auto color = g.size() > 1 ? colon_color(g) : semicolon_color(params, i);
      // A colour that fails to parse leaves fg or bg as they were.
      if (color) (v == 38 ? pen.fg : pen.bg) = *color;
      continue;
    }
    if (v >= 30 && v <= 37) {
      pen.fg = Color::named(NamedColor(v - 30));
    } else if (v >= 40 && v <= 47) {
      pen.bg = Color::named(NamedColor(v - 40));
    } else if (v >= 90 && v <= 97) {
      // Bright colours take indices 8..15, so 93 gives 93 - 90 + 8 = 11.
      pen.fg = Color::named(NamedColor(v - 90 + 8));
    } else if (v >= 100 && v <= 107) {
      pen.bg = Color::named(NamedColor(v - 100 + 8));
    } else {
      switch (v) {
        case 0:
          pen = Style{};
          break;
        case 1:
          pen.flags |= kBold;
          break;
        case 7:
          pen.flags |= kInverse;
          break;
        case 22:
          pen.flags &= ~kBold;
          break;
        case 27:
          pen.flags &= ~kInverse;
          break;
        case 39:
          pen.fg = kDefaultFg;
          break;
        case 49:
          pen.bg = kDefaultBg;
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace wexl::term
