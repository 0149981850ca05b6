#include "term/grid.h"

#include <algorithm>
#include <array>
#include <utility>

#include "term/reflow.h"

namespace wexl::term {

Grid::Grid(uint16_t cols, uint16_t rows, size_t max_history, WorkCount& work)
    : cols_(std::max<uint16_t>(cols, 1)),
      rows_(std::max<uint16_t>(rows, 1)),
      max_history_(max_history),
      work_(&work) {
  lines_.reserve(rows_);
  for (int l = 0; l < rows_; ++l) lines_.push_back(blank_row(Cell{}));
  mark_all_changed();
}

void Grid::mark_all_changed() {
  all_version_ = ++work_->line_changes;
  versions_.assign(rows_, all_version_);
}

namespace {

bool is_blank(const Row& row) {
  return !row.wrapped &&
         std::all_of(row.cells.begin(), row.cells.end(), [](const Cell& c) { return c == Cell{}; });
}

}  // namespace

Row Grid::blank_row(const Cell& blank) {
  work_->cells += cols_;
  ++work_->rows_made;
  return Row{std::vector<Cell>(cols_, blank)};
}

void Grid::clear_line(int l, const Cell& blank) {
  Row& row = line(l);
  std::fill(row.cells.begin(), row.cells.end(), blank);
  row.wrapped = row.wide_gap = false;
  work_->cells += cols_;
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
  mark_all_changed();
}

void Grid::reverse_lines(int first, int last) {
  work_->cells += size_t(std::max(0, last - first));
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
  if (history_ == 0) return;
  std::vector<Row> all = std::move(*this).linear();
  lines_.assign(std::make_move_iterator(all.end() - rows_), std::make_move_iterator(all.end()));
  work_->cells += rows_;
  history_ = 0;
  display_offset_ = 0;
  mark_all_changed();
}

void Grid::reset() {
  clear_history();
  for (int l = 0; l < rows_; ++l) clear_line(l, Cell{});
  display_offset_ = 0;
}

void Grid::set_display_offset(size_t offset) {
  offset = std::min(offset, history_);
  if (offset == display_offset_) return;
  display_offset_ = offset;
  mark_all_changed();
}

void Grid::scroll_display(long delta) {
  long target = long(display_offset_) + delta;
  set_display_offset(target < 0 ? 0 : size_t(target));
}

std::vector<Row> Grid::linear() && {
  if (start_ != 0) {
    std::rotate(lines_.begin(), lines_.begin() + long(start_), lines_.end());
    work_->cells += lines_.size();
  }
  start_ = 0;
  return std::move(lines_);
}

Point Grid::resize(uint16_t cols, uint16_t rows, Point cursor, bool reflow) {
  cols = std::max<uint16_t>(cols, 1);
  rows = std::max<uint16_t>(rows, 1);
  std::vector<Row> all = std::move(*this).linear();
  // A view scrolled back keeps the line at its top; rows below it never move up in `all`.
  const bool scrolled = display_offset_ > 0;
  size_t view_top = history_ - display_offset_;
  if (rows < rows_) {
    const int gone = rows_ - rows;
    const int into_history = std::max(0, cursor.line + 1 - int(rows));
    all.erase(all.end() - (gone - into_history), all.end());
    history_ += into_history;
    cursor.line -= into_history;
  } else if (rows > rows_) {
    const int added = rows - rows_;
    const int back = int(std::min<size_t>(added, history_));
    history_ -= back;
    cursor.line += back;
    for (int i = back; i < added; ++i) all.push_back(blank_row(Cell{}));
  }
  rows_ = rows;
  if (cols != cols_ && reflow) {
    const size_t before = all.size();
    std::array<TextPos, 2> marks{TextPos{history_ + size_t(std::max(cursor.line, 0)), cursor.col},
                                 TextPos{view_top, 0}};
    all = reflow_rows(std::move(all), cols, marks, *work_);
    const TextPos& pos = marks[0];
    view_top = marks[1].row;
    // Rows that the new width adds are first taken from the blank rows below the cursor, so
    // that a screen with room to spare keeps its top instead of pushing it into the history.
    while (all.size() > before && all.size() - 1 > pos.row && is_blank(all.back())) all.pop_back();
    cols_ = cols;
    while (all.size() < rows_) all.push_back(blank_row(Cell{}));
    history_ = all.size() - rows_;
    // A cursor whose line went into the history goes to the top left corner.
    cursor = pos.row < history_ ? Point{} : Point{int(pos.row - history_), pos.col};
  } else if (cols != cols_) {
    for (Row& row : all) {
      row.cells.resize(cols, Cell{});
      // A wide character whose right half was cut off cannot stay.
      if (row.cells.back().wide()) row.cells.back() = Cell{};
      row.wrapped = row.wide_gap = false;
      work_->cells += cols;
    }
    cols_ = cols;
    cursor.col = std::min<int>(cursor.col, cols_ - 1);
  }
  if (scrolled) display_offset_ = history_ - std::min(view_top, history_);
  if (history_ > max_history_) {
    all.erase(all.begin(), all.begin() + long(history_ - max_history_));
    work_->cells += all.size();
    history_ = max_history_;
  }
  lines_ = std::move(all);
  display_offset_ = std::min(display_offset_, history_);
  cursor.line = std::clamp(cursor.line, 0, rows_ - 1);
  mark_all_changed();
  return cursor;
}

}  // namespace wexl::term
