#pragma once
// The lines of one screen and its scrollback history, kept in a ring so that scrolling the
// whole screen into a full history moves no cells; the display offset says how far the view
// is scrolled back into the history.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "term/cell.h"

namespace wexl::term {

// One line of cells, always exactly as many as the grid has columns.
struct Row {
  std::vector<Cell> cells;
};

class Grid {
 public:
  Grid(uint16_t cols, uint16_t rows, size_t max_history);

  uint16_t cols() const { return cols_; }
  uint16_t rows() const { return rows_; }
  size_t history_size() const { return history_; }

  // Screen line 0 .. rows-1; history lines are negative, -1 being the newest.
  Row& line(int l) { return lines_[physical(l)]; }
  const Row& line(int l) const { return lines_[physical(l)]; }

  // Scrolls lines top..bottom (inclusive) up by n, bringing in blank lines at the bottom. With
  // `to_history` and top at line 0, the lines leaving the screen go into the history.
  void scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history);
  // Scrolls lines top..bottom down by n, bringing in blank lines at the top.
  void scroll_down(int top, int bottom, int n, const Cell& blank);
  void clear_line(int l, const Cell& blank);
  void clear_history();

  size_t display_offset() const { return display_offset_; }
  // Moves the view to `offset` lines back, at most the whole history.
  void set_display_offset(size_t offset);
  void scroll_display(long delta);

  // Changes the size without reflowing lines: columns are cut or padded; when rows go, the
  // lines below the cursor are dropped and then lines above it move into the history; when
  // rows come, lines come back from the history before blank lines are added at the bottom.
  // Answers the cursor's new line.
  int resize(uint16_t cols, uint16_t rows, int cursor_line);

 private:
  size_t physical(int l) const {
    size_t i = start_ + size_t(long(history_) + l);  // below twice the ring's size
    return i < lines_.size() ? i : i - lines_.size();
  }
  void push_to_history(int n, const Cell& blank);
  void reverse_lines(int first, int last);  // [first, last)
  void rotate_lines(int first, int middle, int last);
  Row blank_row(const Cell& blank) const;
  std::vector<Row> linear() &&;

  uint16_t cols_;
  uint16_t rows_;
  size_t max_history_;
  // lines_ holds history_ + rows_ lines in a ring starting at start_, oldest first. While the
  // history is not full start_ is 0 and the ring grows at its end.
  std::vector<Row> lines_;
  size_t start_ = 0;
  size_t history_ = 0;
  size_t display_offset_ = 0;
};

}  // namespace wexl::term
