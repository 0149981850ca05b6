#pragma once
// Re-wrapping lines at a new width: rows that ended by wrapping are joined with the rows that
// continue them into one line of text, and every line is cut again at the new width.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "term/grid.h"
#include "term/history.h"

namespace wexl::term {

// A place in a list of rows. A column equal to the width stands for a pending wrap: the
// cursor is past the last column, and the next character goes to the next row.
struct TextPos {
  size_t row = 0;
  int col = 0;
};

// Answers `rows` (oldest first) re-wrapped at `cols`, every row exactly `cols` cells, and moves
// each of `marks` (the cursor, the top of the view) onto the same character. A line keeps its
// cells up to its last one that is not a default blank; a wide character that does not fit at
// the end of a row starts the next one. A mark past the end of its line stays on the line's
// last row: just past its last column (a pending wrap) or, when further out, in its last
// column.
std::vector<Row> reflow_rows(std::vector<Row>&& rows, uint16_t cols, std::span<TextPos> marks,
                             WorkCount& work);

// The same for history lines that were `old_cols` wide, each a whole line (the last does not
// go on in a row after it). A line of one row whose text fits is kept as it is; the others are
// read back, re-wrapped and kept again.
History reflow_history(History&& history, uint16_t old_cols, uint16_t cols,
                       std::span<TextPos> marks, WorkCount& work);

}  // namespace wexl::term
