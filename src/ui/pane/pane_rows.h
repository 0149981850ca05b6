#pragma once
// The visible screen of a pane's model as rows of styled runs: neighbouring cells that share
// their colours and weight are one run, so a row costs one text per change of style.

#include <cstddef>
#include <vector>

#include "ui/kit/element.h"
#include "ui/pane/pane_terminal.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// One run of a row: `text` holds one character per cell drawn (a wide character stands for its
// two cells); a run without `bg` paints no background of its own and shows the pane's.
using StyledRun = CellRun;

struct PaneScreen {
  std::vector<std::vector<StyledRun>> rows;  // exactly the rows asked for
  size_t display_offset = 0;                 // lines the view is scrolled back
};

// The rows read last, with the model versions they were read at and what their colours depend
// on: a row whose version has not moved, and that the cursor neither left nor entered, is taken
// from here instead of being read again.
struct PaneRowCache {
  std::vector<std::vector<StyledRun>> rows;
  std::vector<uint64_t> versions;
  int cursor_line = -1;
  bool has_keys = false;
  Theme theme;
  // How many rows were read from the model rather than taken from here, over the cache's life.
  uint64_t rows_read = 0;
};

// Reads the model under its lock and builds `rows` rows from it. The cursor shows as a block
// only on the live screen with the cursor shown: word 0 on word 16 in the pane that has the keys,
// word 9 on word 6 in any other. Only bold is drawn of the attributes besides inverse; there is no
// selection.
// With a cache, only the rows that changed since it was filled are read (and the cache is
// refilled); the cache must be dropped when the model is replaced.
PaneScreen read_pane_screen(const PaneTerminal& term, const Theme& theme, bool has_keys,
                            size_t rows, PaneRowCache* cache = nullptr);

}  // namespace wexl::ui
