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

// A row cut to a new width without re-wrapping: a wide character whose right half was cut off
// cannot stay, and the row no longer goes on in the next one.
void cut_row(Row& row) {
  if (row.cells.back().wide()) row.cells.back() = Cell{};
  row.wrapped = row.wide_gap = false;
}

}  // namespace

Row Grid::blank_row(const Cell& blank) {
  work_->cells += cols_;
  ++work_->rows_made;
  return Row{std::vector<Cell>(cols_, blank)};
}

void Grid::clear_line(int l, const Cell& blank) {
  Row& row = line(l);
  fill_cells(row.cells.data(), row.cells.data() + row.cells.size(), blank);
  row.wrapped = row.wide_gap = false;
  work_->cells += cols_;
}

void Grid::push_to_history(int n, const Cell& blank) {
  for (int i = 0; i < n; ++i) {
    Row& top = line(0);
    if (history_.size() < max_history_) {
      history_.push(top, *work_);
    } else {
      history_.replace_oldest(top, *work_);
    }
    // The top line, now in the history, becomes the new bottom line. Past the cells the history
    // kept it is blank already, which is all a default blank has to fill.
    const size_t kept = history_.newest().cells();
    start_ = start_ + 1 < lines_.size() ? start_ + 1 : 0;
    if (blank == Cell{}) {
      fill_cells(top.cells.data(), top.cells.data() + kept, blank);
      top.wrapped = top.wide_gap = false;
      work_->cells += kept;
    } else {
      clear_line(rows_ - 1, blank);
    }
  }
  if (display_offset_ > 0) display_offset_ = std::min(display_offset_ + n, history_.size());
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
  history_.clear();
  display_offset_ = 0;
  mark_all_changed();
}

void Grid::reset() {
  clear_history();
  for (int l = 0; l < rows_; ++l) clear_line(l, Cell{});
}

Row Grid::copy_line(int l) const {
  if (l >= 0) return line(l);
  Row row;
  history_.at(size_t(long(history_.size()) + l)).decode(cols_, row);
  return row;
}

std::span<const Cell> Grid::view_row(int r) const {
  const long l = long(r) - long(display_offset_);
  if (l >= 0) return line(int(l)).cells;
  if (view_.size() != rows_) view_.resize(rows_);
  Row& row = view_[size_t(r)];
  history_.at(size_t(long(history_.size()) + l)).decode(cols_, row);
  return row.cells;
}

void Grid::set_display_offset(size_t offset) {
  offset = std::min(offset, history_.size());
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

void Grid::fit_screen(std::vector<Row>& screen, size_t rows) {
  while (history_.size() + screen.size() < rows) screen.push_back(blank_row(Cell{}));
  if (screen.size() < rows) {
    std::vector<Row> back(rows - screen.size());
    for (size_t i = back.size(); i-- > 0;) history_.pop_newest(cols_, back[i]);
    screen.insert(screen.begin(), std::make_move_iterator(back.begin()),
                  std::make_move_iterator(back.end()));
  } else if (screen.size() > rows) {
    const long into_history = long(screen.size() - rows);
    for (long i = 0; i < into_history; ++i) history_.push(screen[size_t(i)], *work_);
    screen.erase(screen.begin(), screen.begin() + into_history);
  }
}

// Lines are counted in the history and the screen together: a place there does not change when
// lines move between the two.
Point Grid::resize(uint16_t cols, uint16_t rows, Point cursor, bool reflow) {
  cols = std::max<uint16_t>(cols, 1);
  rows = std::max<uint16_t>(rows, 1);
  std::vector<Row> screen = std::move(*this).linear();
  view_.clear();
  // A view scrolled back keeps the line at its top; rows below it never move up.
  const bool scrolled = display_offset_ > 0;
  size_t view_top = history_.size() - display_offset_;
  if (rows < rows_) {
    const int gone = rows_ - rows;
    const int into_history = std::max(0, cursor.line + 1 - int(rows));
    screen.erase(screen.end() - (gone - into_history), screen.end());
    fit_screen(screen, rows);
    cursor.line -= into_history;
  } else if (rows > rows_) {
    const int added = rows - rows_;
    const int back = int(std::min<size_t>(added, history_.size()));
    fit_screen(screen, screen.size() + size_t(back));
    cursor.line += back;
    for (int i = back; i < added; ++i) screen.push_back(blank_row(Cell{}));
  }
  rows_ = rows;
  if (cols != cols_ && reflow) {
    // A line that goes on from the history onto the screen is re-wrapped with the screen.
    size_t joined = 0;
    while (joined < history_.size() && history_.at(history_.size() - 1 - joined).wrapped()) {
      ++joined;
    }
    fit_screen(screen, screen.size() + joined);
    const size_t history_before = history_.size();
    const size_t before = history_before + screen.size();
    const bool top_in_history = view_top < history_before;
    std::array<TextPos, 1> history_marks{TextPos{view_top, 0}};
    history_ =
        reflow_history(std::move(history_), cols_, cols,
                       top_in_history ? std::span(history_marks) : std::span<TextPos>(), *work_);
    std::array<TextPos, 2> marks{TextPos{joined + size_t(std::max(cursor.line, 0)), cursor.col},
                                 TextPos{top_in_history ? 0 : view_top - history_before, 0}};
    screen = reflow_rows(std::move(screen), cols, marks, *work_);
    const TextPos& pos = marks[0];
    view_top = top_in_history ? history_marks[0].row : history_.size() + marks[1].row;
    // Rows that the new width adds are first taken from the blank rows below the cursor, so
    // that a screen with room to spare keeps its top instead of pushing it into the history.
    while (history_.size() + screen.size() > before && screen.size() - 1 > pos.row &&
           is_blank(screen.back())) {
      screen.pop_back();
    }
    cols_ = cols;
    const size_t cursor_at = history_.size() + pos.row;
    fit_screen(screen, rows_);
    // A cursor whose line went into the history goes to the top left corner.
    cursor =
        cursor_at < history_.size() ? Point{} : Point{int(cursor_at - history_.size()), pos.col};
  } else if (cols != cols_) {
    for (Row& row : screen) {
      row.cells.resize(cols, Cell{});
      cut_row(row);
      work_->cells += cols;
    }
    // A grid that does not re-wrap has no history today; were it to have one, it is cut alike.
    History cut;
    for (size_t i = 0; i < history_.size(); ++i) {
      Row row;
      history_.at(i).decode(cols, row);
      cut_row(row);
      cut.push(row, *work_);
    }
    history_ = std::move(cut);
    cols_ = cols;
    cursor.col = std::min<int>(cursor.col, cols_ - 1);
  }
  if (scrolled) display_offset_ = history_.size() - std::min(view_top, history_.size());
  if (history_.size() > max_history_) {
    work_->cells += history_.size() - max_history_;
    history_.drop_oldest(history_.size() - max_history_);
  }
  lines_ = std::move(screen);
  start_ = 0;
  display_offset_ = std::min(display_offset_, history_.size());
  cursor.line = std::clamp(cursor.line, 0, rows_ - 1);
  mark_all_changed();
  return cursor;
}

}  // namespace wexl::term
