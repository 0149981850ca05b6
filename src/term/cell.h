#pragma once
// One character cell of the terminal grid: its character, colours and the attributes drawn.

#include <cstdint>
#include <cstring>

namespace wexl::term {

// Colours named by their xterm number; the two defaults follow the sixteen palette colours.
// clang-format off
enum class NamedColor : uint8_t {
  black, red, green, yellow, blue, magenta, cyan, white,
  bright_black, bright_red, bright_green, bright_yellow,
  bright_blue, bright_magenta, bright_cyan, bright_white,
  foreground, background,
};
// clang-format on

// A cell colour: a named colour, an index into the 256-colour table, or direct red-green-blue.
struct Color {
  enum class Kind : uint8_t { named, indexed, rgb };
  Kind kind = Kind::named;
  uint8_t v0 = 0, v1 = 0, v2 = 0;  // named: the name; indexed: the index; rgb: red, green, blue

  static constexpr Color named(NamedColor n) { return {Kind::named, uint8_t(n), 0, 0}; }
  static constexpr Color indexed(uint8_t i) { return {Kind::indexed, i, 0, 0}; }
  static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {Kind::rgb, r, g, b}; }

  NamedColor name() const { return NamedColor(v0); }
  uint8_t index() const { return v0; }
  uint8_t red() const { return v0; }
  uint8_t green() const { return v1; }
  uint8_t blue() const { return v2; }
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kDefaultFg = Color::named(NamedColor::foreground);
inline constexpr Color kDefaultBg = Color::named(NamedColor::background);

// Cell flags. A wide character occupies its cell (wide) and the one to its right (wide_spacer).
enum CellFlag : uint8_t {
  kBold = 1 << 0,
  kInverse = 1 << 1,
  kWide = 1 << 2,
  kWideSpacer = 1 << 3,
};

// The pen: what SGR sets and every printed or erased cell takes from.
struct Style {
  Color fg = kDefaultFg;
  Color bg = kDefaultBg;
  uint8_t flags = 0;  // kBold and kInverse only
  friend bool operator==(const Style&, const Style&) = default;
};

struct Cell {
  char32_t ch = U' ';  // a space for an empty cell; 0 in the right half of a wide character
  Color fg = kDefaultFg;
  Color bg = kDefaultBg;
  uint8_t flags = 0;

  bool bold() const { return flags & kBold; }
  bool inverse() const { return flags & kInverse; }
  bool wide() const { return flags & kWide; }
  bool wide_spacer() const { return flags & kWideSpacer; }
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The cell that erasing leaves behind: blank, with the pen's background only (xterm's
// background colour erase).
inline Cell blank_cell(const Style& pen) { return Cell{U' ', kDefaultFg, pen.bg, 0}; }

// Cells are written as whole 16-byte blocks, padding included, by the loops that write many:
// assigned member by member, the compiler assembles each cell on the stack and reads it back
// across the store it just made, which stalls every cell of a line.
inline Cell padded_cell(const Cell& value) {
  Cell block;
  std::memset(static_cast<void*>(&block), 0, sizeof(Cell));
  block.ch = value.ch;
  block.fg = value.fg;
  block.bg = value.bg;
  block.flags = value.flags;
  return block;
}
inline void put_cell(Cell* at, const Cell& padded) {
  std::memcpy(static_cast<void*>(at), &padded, sizeof(Cell));
}
inline void fill_cells(Cell* first, Cell* last, const Cell& value) {
  const Cell block = padded_cell(value);
  for (; first != last; ++first) put_cell(first, block);
}

}  // namespace wexl::term
