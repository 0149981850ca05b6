#pragma once
// The lines of one screen and its scrollback history. The screen is a ring, so that scrolling
// the whole screen moves no cells; a line leaving its top goes into the history in compact
// form. The display offset says how far the view is scrolled back into the history.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "term/cell.h"
#include "term/history.h"

namespace wexl::term {

// One line of cells, always exactly as many as the grid has columns.
struct Row {
  std::vector<Cell> cells;
  // The text reached the right edge and went on in the next row: the two are one line, to be
  // joined again when the width changes.
  bool wrapped = false;
  // With `wrapped`: the last cell is not part of the text, as a wide character that did not
  // fit in it went on to the next row.
  bool wide_gap = false;
};

// A screen position: line 0 .. rows-1 from the top, column 0 .. cols-1.
struct Point {
  int line = 0;
  int col = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The work the model has done since it was made, counted so that tests can bound what any
// input costs: cells written, with a row moved counting as one cell, and rows allocated.
struct WorkCount {
  uint64_t cells = 0;
  uint64_t rows_made = 0;
  // Screen lines marked changed; the clock of the line versions (see Grid::line_version).
  uint64_t line_changes = 0;
};

class Grid {
 public:
  // `work` is where the grid counts what it does; it must outlive the grid.
  Grid(uint16_t cols, uint16_t rows, size_t max_history, WorkCount& work);

  uint16_t cols() const { return cols_; }
  uint16_t rows() const { return rows_; }
  size_t history_size() const { return history_.size(); }
  // Bytes of memory the history holds.
  size_t history_bytes() const { return history_.bytes(); }

  // Screen line 0 .. rows-1. Taking a line to change it marks it changed.
  Row& line(int l) {
    mark_changed(l);
    return lines_[physical(l)];
  }
  const Row& line(int l) const { return lines_[physical(l)]; }
  // A copy of a screen line or a history line (negative, -1 being the newest).
  Row copy_line(int l) const;
  // Row r (0 .. rows-1) of the view at the display offset: exactly cols cells. A history row is
  // read into storage of the view's, good until the next call for the same row or the next
  // change of the grid.
  std::span<const Cell> view_row(int r) const;

  // When screen line l last changed, on the model's clock of changes: a reader that keeps the
  // versions it drew draws again only the lines whose version moved. Scrolling, resizing and
  // moving the view change every line.
  uint64_t line_version(int l) const { return versions_[size_t(l)]; }
  // When every line last changed at once; history lines in view have not changed since.
  uint64_t all_lines_version() const { return all_version_; }

  // Scrolls lines top..bottom (inclusive) up by n, bringing in blank lines at the bottom. With
  // `to_history` and top at line 0, the lines leaving the screen go into the history.
  void scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history);
  // Scrolls lines top..bottom down by n, bringing in blank lines at the top.
  void scroll_down(int top, int bottom, int n, const Cell& blank);
  void clear_line(int l, const Cell& blank);
  void clear_history();
  // Blank screen and no history, reusing the rows the screen has.
  void reset();

  size_t display_offset() const { return display_offset_; }
  // Moves the view to `offset` lines back, at most the whole history.
  void set_display_offset(size_t offset);
  void scroll_display(long delta);

  // Changes the size. When rows go, the lines below the cursor are dropped and then lines
  // above it move into the history; when rows come, lines come back from the history before
  // blank lines are added at the bottom. Then, when the width changes, `reflow` re-wraps every
  // line of the history and the screen at the new width: rows it adds take up blank rows
  // below the cursor, then push the top into the history; rows it saves bring lines back from
  // the history. Without `reflow`, rows are cut or padded. A view scrolled back keeps the line
  // at its top. Answers where the cursor's character went. A cursor column equal to the width
  // stands for a pending wrap, in both the cursor given and the one answered.
  Point resize(uint16_t cols, uint16_t rows, Point cursor, bool reflow);

 private:
  size_t physical(int l) const {
    size_t i = start_ + size_t(l);  // below twice the ring's size
    return i < lines_.size() ? i : i - lines_.size();
  }
  void mark_changed(int l) {
    if (l >= 0 && size_t(l) < versions_.size()) versions_[size_t(l)] = ++work_->line_changes;
  }
  void mark_all_changed();
  void push_to_history(int n, const Cell& blank);
  // Moves the top lines of `screen` into the history, or the newest history lines back onto its
  // top, so that it has `rows` lines; blank lines are added at its end only when the history and
  // the screen together have fewer.
  void fit_screen(std::vector<Row>& screen, size_t rows);
  void reverse_lines(int first, int last);  // [first, last)
  void rotate_lines(int first, int middle, int last);
  Row blank_row(const Cell& blank);
  std::vector<Row> linear() &&;  // the screen lines, top first

  uint16_t cols_;
  uint16_t rows_;
  size_t max_history_;
  // lines_ holds the rows_ screen lines in a ring starting at start_.
  std::vector<Row> lines_;
  size_t start_ = 0;
  History history_;  // at most max_history_ lines
  size_t display_offset_ = 0;
  std::vector<uint64_t> versions_;  // per screen line
  uint64_t all_version_ = 0;
  WorkCount* work_;
  mutable std::vector<Row> view_;  // history rows read back for view_row()
};

}  // namespace wexl::term
