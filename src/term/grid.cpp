#include "term/grid.h"

#include <algorithm>
#include <utility>

namespace wexl::term {

Grid::Grid(uint16_t cols, uint16_t rows, size_t max_history)
    : cols_(std::max<uint16_t>(cols, 1)),
      rows_(std::max<uint16_t>(rows, 1)),
      max_history_(max_history) {
  lines_.assign(rows_, blank_row(Cell{}));
}

Row Grid::blank_row(const Cell& blank) const { return Row{std::vector<Cell>(cols_, blank)}; }

void Grid::clear_line(int l, const Cell& blank) {
  Row& row = line(l);
  std::fill(row.cells.begin(), row.cells.end(), blank);
}

void Grid::push_to_history(int n, const Cell& blank) {
  for (int i = 0; i < n; ++i) {
    if (history_ < max_history_) {
      lines_.push_back(blank_row(blank));  // start_ is 0 while the history grows
      ++history_;
    } else {
      // The oldest history line becomes the new bottom line of the screen.
      start_ = (start_ + 1) % lines_.size();
      clear_line(rows_ - 1, blank);
    }
  }
  if (display_offset_ > 0) display_offset_ = std::min(display_offset_ + n, history_);
}

void Grid::reverse_lines(int first, int last) {
  for (--last; first < last; ++first, --last) std::swap(line(first), line(last));
}

void Grid::rotate_lines(int first, int middle, int last) {
  reverse_lines(first, middle);
  reverse_lines(middle, last);
  reverse_lines(first, last);
}

void Grid::scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history) {
  n = std::min(n, bottom - top + 1);
  if (n <= 0) return;
  if (to_history && top == 0 && max_history_ > 0) {
    push_to_history(n, blank);
    // Lines below the region went up with the screen: bring them back under the new blanks.
    if (bottom < rows_ - 1) rotate_lines(bottom + 1 - n, rows_ - n, rows_);
    return;
  }
  rotate_lines(top, top + n, bottom + 1);
  for (int l = bottom + 1 - n; l <= bottom; ++l) clear_line(l, blank);
}

void Grid::scroll_down(int top, int bottom, int n, const Cell& blank) {
  n = std::min(n, bottom - top + 1);
  if (n <= 0) return;
  rotate_lines(top, bottom + 1 - n, bottom + 1);
  for (int l = top; l < top + n; ++l) clear_line(l, blank);
}

void Grid::clear_history() {
  std::vector<Row> all = std::move(*this).linear();
  lines_.assign(std::make_move_iterator(all.end() - rows_), std::make_move_iterator(all.end()));
  history_ = 0;
  display_offset_ = 0;
}

void Grid::set_display_offset(size_t offset) { display_offset_ = std::min(offset, history_); }

void Grid::scroll_display(long delta) {
  long target = long(display_offset_) + delta;
  set_display_offset(target < 0 ? 0 : size_t(target));
}

std::vector<Row> Grid::linear() && {
  std::rotate(lines_.begin(), lines_.begin() + long(start_), lines_.end());
  start_ = 0;
  return std::move(lines_);
}

int Grid::resize(uint16_t cols, uint16_t rows, int cursor_line) {
  cols = std::max<uint16_t>(cols, 1);
  rows = std::max<uint16_t>(rows, 1);
  std::vector<Row> all = std::move(*this).linear();
  for (Row& row : all) {
    row.cells.resize(cols, Cell{});
    // A wide character whose right half was cut off cannot stay.
    if (row.cells.back().wide()) row.cells.back() = Cell{};
  }
  cols_ = cols;
  if (rows < rows_) {
    const int gone = rows_ - rows;
    const int into_history = std::max(0, cursor_line + 1 - int(rows));
    all.erase(all.end() - (gone - into_history), all.end());
    history_ += into_history;
    cursor_line -= into_history;
  } else if (rows > rows_) {
    const int added = rows - rows_;
    const int back = int(std::min<size_t>(added, history_));
    history_ -= back;
    cursor_line += back;
    all.resize(all.size() + (added - back), blank_row(Cell{}));
  }
  rows_ = rows;
  if (history_ > max_history_) {
    all.erase(all.begin(), all.begin() + long(history_ - max_history_));
    history_ = max_history_;
  }
  lines_ = std::move(all);
  display_offset_ = std::min(display_offset_, history_);
  return std::clamp(cursor_line, 0, rows_ - 1);
}

}  // namespace wexl::term
