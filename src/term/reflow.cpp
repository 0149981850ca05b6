#include "term/reflow.h"

#include <algorithm>
#include <optional>

namespace wexl::term {
namespace {

// Cells of a row that belong to its line's text: the whole row when the line goes on in the
// next row (less the gap a wide character left), else up to its last non-blank cell.
size_t text_length(const Row& row, bool ends_line) {
  if (!ends_line) return row.cells.size() - (row.wide_gap ? 1 : 0);
  size_t n = row.cells.size();
  while (n > 0 && row.cells[n - 1] == Cell{}) --n;
  return n;
}

// A cursor column past the new width: just past the last column it is a pending wrap, as
// after printing up to the edge; further out it goes to the last column.
int fit_column(int col, uint16_t cols) { return col <= cols ? col : cols - 1; }

// Lays the characters of one line into rows of the new width, appended to `out`.
class LineWriter {
 public:
  LineWriter(uint16_t cols, std::vector<Row>& out, WorkCount& work)
      : cols_(cols), out_(out), work_(work) {
    start_row();
  }

  // Where the next character starts when it fits in the current row.
  TextPos next() const { return {out_.size(), col_}; }

  // Appends a character of `width` cells (a wide one brings its right half) and answers
  // where it went. A wide character cannot be shown one column wide and is left out.
  TextPos put(const Cell* cells, int width) {
    if (width > cols_) return next();
    if (col_ + width > cols_) {
      end_row(true);
      start_row();
    }
    const TextPos at = next();
    std::copy_n(cells, width, row_.cells.begin() + col_);
    col_ += width;
    work_.cells += size_t(width);
    return at;
  }

  void finish() { end_row(false); }

 private:
  void start_row() {
    row_ = Row{std::vector<Cell>(cols_)};
    col_ = 0;
    work_.cells += cols_;
    ++work_.rows_made;
  }
  void end_row(bool wrapped) {
    row_.wrapped = wrapped;
    row_.wide_gap = wrapped && col_ < cols_;
    out_.push_back(std::move(row_));
  }

  uint16_t cols_;
  std::vector<Row>& out_;
  WorkCount& work_;
  Row row_;
  int col_ = 0;
};

}  // namespace

std::vector<Row> reflow_rows(std::vector<Row>&& rows, uint16_t cols, std::span<TextPos> marks,
                             WorkCount& work) {
  std::vector<Row> out;
  out.reserve(rows.size());
  std::vector<TextPos> moved(marks.begin(), marks.end());
  // The offset in the text of the line being laid out of each mark on it, until placed.
  std::vector<std::optional<size_t>> mark_at(marks.size());
  size_t first = 0;
  while (first < rows.size()) {
    size_t last = first;
    while (last + 1 < rows.size() && rows[last].wrapped) ++last;

    // The common case: a line of one row whose text fits keeps its row.
    if (first == last && text_length(rows[first], true) <= cols) {
      for (size_t m = 0; m < marks.size(); ++m) {
        if (marks[m].row == first) moved[m] = {out.size(), fit_column(marks[m].col, cols)};
      }
      Row& row = rows[first];
      row.cells.resize(cols, Cell{});
      row.wrapped = row.wide_gap = false;
      work.cells += cols;
      out.push_back(std::move(row));
      first = last + 1;
      continue;
    }

    LineWriter writer(cols, out, work);
    size_t offset = 0;  // offset in the line's text of the row being laid out
    for (size_t r = first; r <= last; ++r) {
      for (size_t m = 0; m < marks.size(); ++m) {
        if (marks[m].row == r) mark_at[m] = offset + size_t(marks[m].col);
      }
      const Row& row = rows[r];
      const size_t length = text_length(row, r == last);
      for (size_t i = 0; i < length; ++i) {
        const Cell& cell = row.cells[i];
        if (cell.wide_spacer()) continue;  // it came with its wide character
        const bool wide = cell.wide() && i + 1 < row.cells.size() && row.cells[i + 1].wide_spacer();
        const TextPos at = writer.put(&cell, wide ? 2 : 1);
        const size_t through = offset + i + (wide ? 1 : 0);
        for (size_t m = 0; m < marks.size(); ++m) {
          if (mark_at[m] && *mark_at[m] <= through) {
            moved[m] = at;
            mark_at[m].reset();
          }
        }
      }
      offset += length;
    }
    // Marks past the end of the text stay on the line's last row.
    for (size_t m = 0; m < marks.size(); ++m) {
      if (!mark_at[m]) continue;
      const TextPos end = writer.next();
      moved[m] = {end.row, fit_column(end.col + int(*mark_at[m] - offset), cols)};
      mark_at[m].reset();
    }
    writer.finish();
    first = last + 1;
  }
  std::copy(moved.begin(), moved.end(), marks.begin());
  return out;
}

History reflow_history(History&& history, uint16_t old_cols, uint16_t cols,
                       std::span<TextPos> marks, WorkCount& work) {
  History out;
  std::vector<TextPos> moved(marks.begin(), marks.end());
  std::vector<Row> rows;
  std::vector<TextPos> line_marks;
  size_t first = 0;
  while (first < history.size()) {
    size_t last = first;
    while (last + 1 < history.size() && history.at(last).wrapped()) ++last;
    auto on_line = [&](const TextPos& m) { return m.row >= first && m.row <= last; };

    if (first == last && !history.at(first).wrapped() && history.at(first).cells() <= cols) {
      for (size_t m = 0; m < marks.size(); ++m) {
        if (on_line(marks[m])) moved[m] = {out.size(), fit_column(marks[m].col, cols)};
      }
      CompactRow& row = history.at(first);
      row.end_line();
      out.push(std::move(row));
      first = last + 1;
      continue;
    }

    rows.resize(last + 1 - first);
    for (size_t r = first; r <= last; ++r) history.at(r).decode(old_cols, rows[r - first]);
    line_marks.clear();
    for (const TextPos& m : marks) {
      if (on_line(m)) line_marks.push_back({m.row - first, m.col});
    }
    const size_t at = out.size();
    for (const Row& row : reflow_rows(std::move(rows), cols, line_marks, work)) {
      out.push(row, work);
    }
    auto next = line_marks.begin();
    for (size_t m = 0; m < marks.size(); ++m) {
      if (!on_line(marks[m])) continue;
      moved[m] = {at + next->row, next->col};
      ++next;
    }
    rows.clear();
    first = last + 1;
  }
  std::copy(moved.begin(), moved.end(), marks.begin());
  return out;
}

}  // namespace wexl::term
