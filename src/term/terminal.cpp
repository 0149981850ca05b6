#include "term/terminal.h"

#include <utf8proc.h>

#include <algorithm>

namespace wexl::term {

int Terminal::char_width(char32_t c) {
  if (c < 0x7F) return 1;
  int w = utf8proc_charwidth(utf8proc_int32_t(c));
  return w > 2 ? 2 : w;
}

// --- characters ---------------------------------------------------------------------------

void Terminal::print(char32_t c) {
  if (charsets_[size_t(shift_)] != Charset::ascii) c = translate(charsets_[size_t(shift_)], c);
  const int width = char_width(c);
  if (width == 0) return;  // combining marks are not kept
  const bool autowrap = modes_.has(Mode::autowrap);
  if (wrap_pending_ && autowrap) wrap_line(false);
  wrap_pending_ = false;
  if (width == 2 && cols() < 2) return;
  if (width == 2 && cursor_.col == last_col()) {
    // A wide character does not fit in the last column: it goes to the next line (the last
    // column keeps what it had), or, without autowrap, over the two last columns.
    if (autowrap) {
      wrap_line(true);
    } else {
      cursor_.col = last_col() - 1;
    }
  }
  if (modes_.has(Mode::insert)) insert_blanks(width);
  std::vector<Cell>& cells = row(cursor_.line).cells;
  const size_t col = size_t(cursor_.col);
  constexpr uint8_t kHalves = kWide | kWideSpacer;
  if ((cells[col].flags & kHalves) || (width == 2 && (cells[col + 1].flags & kHalves))) {
    split_wide_at(cursor_.line, cursor_.col);
    split_wide_at(cursor_.line, cursor_.col + width);
  }
  const uint8_t flags = pen_.flags | (width == 2 ? kWide : 0);
  cells[col] = Cell{c, pen_.fg, pen_.bg, flags};
  if (width == 2) cells[col + 1] = Cell{0, pen_.fg, pen_.bg, kWideSpacer};
  work_.cells += size_t(width);
  last_printed_ = c;
  cursor_.col += width;
  if (cursor_.col > last_col()) {
    cursor_.col = last_col();
    wrap_pending_ = autowrap;
  }
}

// Writes as much of the run as fits on the line at once; anything unusual (a pending wrap,
// insert mode, a graphics character set) goes through print() one character at a time.
void Terminal::print_ascii(std::string_view run) {
  size_t i = 0;
  while (i < run.size()) {
    if (wrap_pending_ || modes_.has(Mode::insert) || charsets_[size_t(shift_)] != Charset::ascii) {
      print(char32_t(uint8_t(run[i++])));
      continue;
    }
    const int n = int(std::min(run.size() - i, size_t(cols() - cursor_.col)));
    split_wide_at(cursor_.line, cursor_.col);
    split_wide_at(cursor_.line, cursor_.col + n);
    Cell* cell = row(cursor_.line).cells.data() + cursor_.col;
    const Cell pen_cell = padded_cell(Cell{0, pen_.fg, pen_.bg, pen_.flags});
    for (int k = 0; k < n; ++k) {
      put_cell(cell + k, pen_cell);
      cell[k].ch = char32_t(uint8_t(run[i + size_t(k)]));
    }
    i += size_t(n);
    work_.cells += size_t(n);
    last_printed_ = char32_t(uint8_t(run[i - 1]));
    cursor_.col += n;
    if (cursor_.col > last_col()) {
      cursor_.col = last_col();
      wrap_pending_ = modes_.has(Mode::autowrap);
    }
  }
}

void Terminal::execute(uint8_t control) {
  switch (control) {
    case 0x08:  // BS
      move_to(cursor_.line, cursor_.col - 1);
      break;
    case 0x09:  // HT
      tab_forward(1);
      break;
    case 0x0A:  // LF, VT, FF
    case 0x0B:
    case 0x0C:
      line_feed();
      if (modes_.has(Mode::newline)) carriage_return();
      break;
    case 0x0D:
      carriage_return();
      break;
    case 0x0E:  // SO
      shift_ = 1;
      break;
    case 0x0F:  // SI
      shift_ = 0;
      break;
    default:  // BEL and the rest: nothing to show
      break;
  }
}

void Terminal::esc_dispatch(std::string_view intermediates, char final) {
  if (intermediates == "(" || intermediates == ")") {
    charsets_[intermediates == "(" ? 0 : 1] = charset_from_final(final);
    return;
  }
  if (intermediates == "#" && final == '8') {  // DECALN: fill the screen with E
    for (int l = 0; l < rows(); ++l) {
      Row& r = row(l);
      std::fill(r.cells.begin(), r.cells.end(), Cell{U'E'});
      r.wrapped = r.wide_gap = false;
      work_.cells += r.cells.size();
    }
    top_ = 0;
    bottom_ = last_row();
    move_to(0, 0);
    return;
  }
  if (!intermediates.empty()) return;
  switch (final) {
    case '7':
      save_cursor();
      break;
    case '8':
      restore_cursor();
      break;
    case 'D':
      line_feed();
      break;
    case 'E':
      line_feed();
      carriage_return();
      break;
    case 'M':
      reverse_index();
      break;
    case 'H':
      tab_stops_[size_t(cursor_.col)] = true;
      break;
    case 'c':
      full_reset();
      break;
    default:
      break;  // keypad modes and the rest change nothing that is shown
  }
}

// --- cursor -------------------------------------------------------------------------------

void Terminal::move_to(int line, int col) {
  cursor_.line = std::clamp(line, 0, last_row());
  cursor_.col = std::clamp(col, 0, last_col());
  wrap_pending_ = false;
}

void Terminal::move_to_origin_relative(int line, int col) {
  if (modes_.has(Mode::origin)) {
    move_to(std::min(top_ + line, bottom_), col);
  } else {
    move_to(line, col);
  }
}

void Terminal::line_feed() {
  wrap_pending_ = false;
  if (cursor_.line == bottom_) {
    grid_->scroll_up(top_, bottom_, 1, blank(), true);
  } else if (cursor_.line < last_row()) {
    ++cursor_.line;
  }
}

// Autowrap: the text goes on at the start of the next line, and the row it leaves is marked
// as continued there so that a change of width can join the two again.
void Terminal::wrap_line(bool wide_gap) {
  Row& left = row(cursor_.line);
  left.wrapped = true;
  left.wide_gap = wide_gap;
  line_feed();
  cursor_.col = 0;
}

void Terminal::reverse_index() {
  wrap_pending_ = false;
  if (cursor_.line == top_) {
    grid_->scroll_down(top_, bottom_, 1, blank());
  } else if (cursor_.line > 0) {
    --cursor_.line;
  }
}

void Terminal::carriage_return() {
  cursor_.col = 0;
  wrap_pending_ = false;
}

void Terminal::tab_forward(int n) {
  int col = cursor_.col;
  while (n-- > 0 && col < last_col()) {
    do ++col;
    while (col < last_col() && !tab_stops_[size_t(col)]);
  }
  move_to(cursor_.line, col);
}

void Terminal::tab_backward(int n) {
  int col = cursor_.col;
  while (n-- > 0 && col > 0) {
    do --col;
    while (col > 0 && !tab_stops_[size_t(col)]);
  }
  move_to(cursor_.line, col);
}

// --- erasing ------------------------------------------------------------------------------

// Blanks the other half of a wide character that the cell at col belongs to, before col is
// overwritten or cut away from it.
void Terminal::split_wide_at(int l, int col) {
  if (col <= 0 || col > last_col()) return;
  std::vector<Cell>& cells = row(l).cells;
  Cell& here = cells[size_t(col)];
  if (here.wide_spacer()) {
    cells[size_t(col - 1)] =
        blank_cell(Style{cells[size_t(col - 1)].fg, cells[size_t(col - 1)].bg});
    here = blank_cell(Style{here.fg, here.bg});
  }
}

void Terminal::erase_cells(int l, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, int(cols()));
  if (from >= to) return;
  split_wide_at(l, from);
  split_wide_at(l, to);
  Row& r = row(l);
  fill_cells(r.cells.data() + from, r.cells.data() + to, blank());
  work_.cells += size_t(to - from);
  // A line whose end was erased no longer goes on in the next row.
  if (to == cols()) r.wrapped = r.wide_gap = false;
}

void Terminal::insert_blanks(int n) {
  const int l = cursor_.line;
  const int col = cursor_.col;
  n = std::min(n, cols() - col);
  split_wide_at(l, col);
  std::vector<Cell>& cells = row(l).cells;
  std::move_backward(cells.begin() + col, cells.end() - n, cells.end());
  std::fill(cells.begin() + col, cells.begin() + col + n, blank());
  work_.cells += size_t(cols() - col);
  if (cells.back().wide()) cells.back() = blank();  // its right half was pushed off the line
}

void Terminal::delete_chars(int n) {
  const int l = cursor_.line;
  const int col = cursor_.col;
  n = std::min(n, cols() - col);
  split_wide_at(l, col);
  split_wide_at(l, col + n);
  std::vector<Cell>& cells = row(l).cells;
  std::move(cells.begin() + col + n, cells.end(), cells.begin() + col);
  std::fill(cells.end() - n, cells.end(), blank());
  work_.cells += size_t(cols() - col);
}

void Terminal::erase_display(int how) {
  switch (how) {
    case 0:
      erase_cells(cursor_.line, cursor_.col, cols());
      for (int l = cursor_.line + 1; l < rows(); ++l) grid_->clear_line(l, blank());
      break;
    case 1:
      for (int l = 0; l < cursor_.line; ++l) grid_->clear_line(l, blank());
      erase_cells(cursor_.line, 0, cursor_.col + 1);
      break;
    case 2:
      for (int l = 0; l < rows(); ++l) grid_->clear_line(l, blank());
      break;
    case 3:
      grid_->clear_history();
      break;
    default:
      return;
  }
  wrap_pending_ = false;
}

void Terminal::erase_line(int how) {
  switch (how) {
    case 0:
      erase_cells(cursor_.line, cursor_.col, cols());
      break;
    case 1:
      erase_cells(cursor_.line, 0, cursor_.col + 1);
      break;
    case 2:
      erase_cells(cursor_.line, 0, cols());
      break;
    default:
      return;
  }
  wrap_pending_ = false;
}

}  // namespace wexl::term
