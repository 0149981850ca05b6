#pragma once
// The terminal model: a primary screen with scrollback and an alternate screen, the cursor,
// the pen, the modes, and the replies to the program's queries. The parser drives it through
// the Performer interface; a window reads its cells, cursor, modes and display offset. It does
// no locking of its own: whoever shares it between threads guards it.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "term/cell.h"
#include "term/charset.h"
#include "term/grid.h"
#include "term/modes.h"
#include "term/parser.h"

namespace wexl::term {

struct TermConfig {
  size_t scrollback_lines = 10000;
};

// Receives the bytes the terminal writes back to the program (its replies to queries).
using ReplyFn = std::function<void(std::string_view bytes)>;

class Terminal : public Performer {
 public:
  Terminal(uint16_t cols, uint16_t rows, TermConfig config = {}, ReplyFn reply = {});
  Terminal(const Terminal&) = delete;  // grid_ and the grids' work count point into it
  Terminal& operator=(const Terminal&) = delete;

  uint16_t cols() const { return grid_->cols(); }
  uint16_t rows() const { return grid_->rows(); }
  const Modes& modes() const { return modes_; }
  Point cursor() const { return cursor_; }

  // The view: how many lines it is scrolled back, and the lines it shows. The alternate screen
  // has no history, so its offset is always 0.
  size_t display_offset() const { return grid_->display_offset(); }
  size_t history_size() const { return grid_->history_size(); }
  void set_display_offset(size_t offset) { grid_->set_display_offset(offset); }
  void scroll_display(long delta) { grid_->scroll_display(delta); }
  // Row r (0 .. rows-1) of the view at the current display offset: exactly cols cells, good
  // until the next call for the same row or the next change of the model.
  std::span<const Cell> visible_row(int r) const;
  // When row r of the view last changed, on the model's clock: a reader redraws the rows whose
  // version differs from the one it drew.
  uint64_t visible_row_version(int r) const;
  // A copy of a screen line (negative: history, -1 the newest history line).
  Row line(int l) const { return grid_->copy_line(l); }
  // Bytes of memory the history holds.
  size_t history_bytes() const { return primary_.history_bytes(); }

  // Changes the size. The lines of the primary screen and its history are re-wrapped at a new
  // width, the cursor staying on its character; the alternate screen is cut or padded, as the
  // program showing it redraws it.
  void resize(uint16_t cols, uint16_t rows);

  // The work done since the model was made (see WorkCount).
  const WorkCount& work() const { return work_; }

  // Performer
  void print(char32_t c) override;
  void print_ascii(std::string_view run) override;
  void execute(uint8_t control) override;
  void csi_dispatch(const Params& params, std::string_view intermediates, char final) override;
  void esc_dispatch(std::string_view intermediates, char final) override;

 private:
  struct SavedCursor {
    Point pos;
    Style pen;
    bool origin = false;
    std::array<Charset, 2> charsets{Charset::ascii, Charset::ascii};
    int shift = 0;
  };
  struct CsiHandler;
  static const CsiHandler kCsiHandlers[];

  // Cells a character takes: 1 or 2, or 0 for one that combines with the previous character.
  static int char_width(char32_t c);
  Cell blank() const { return blank_cell(pen_); }
  Row& row(int l) { return grid_->line(l); }
  bool in_alt() const { return grid_ == &alternate_; }
  int last_col() const { return cols() - 1; }
  int last_row() const { return rows() - 1; }

  // Cursor movement; every move ends a pending wrap.
  void move_to(int line, int col);
  void move_to_origin_relative(int line, int col);
  void line_feed();
  void wrap_line(bool wide_gap);
  void reverse_index();
  void carriage_return();
  void tab_forward(int n);
  void tab_backward(int n);

  // Erasing and shifting within a line, keeping wide characters whole.
  void erase_cells(int l, int from, int to);  // [from, to)
  void split_wide_at(int l, int col);
  void insert_blanks(int n);
  void delete_chars(int n);
  void erase_display(int how);
  void erase_line(int how);

  void save_cursor();
  void restore_cursor();
  void enter_alt_screen(bool clear);
  void leave_alt_screen(bool clear);
  void set_private_mode(uint16_t number, bool on);
  void set_ansi_mode(uint16_t number, bool on);
  void set_scroll_region(int top, int bottom);
  void soft_reset();
  void full_reset();
  void reply(std::string_view bytes);

  // CSI handlers, one per sequence (see kCsiHandlers in terminal_csi.cpp).
  void csi_cursor_up(const Params& p);
  void csi_cursor_down(const Params& p);
  void csi_cursor_forward(const Params& p);
  void csi_cursor_back(const Params& p);
  void csi_next_line(const Params& p);
  void csi_previous_line(const Params& p);
  void csi_column(const Params& p);
  void csi_column_relative(const Params& p);
  void csi_position(const Params& p);
  void csi_line(const Params& p);
  void csi_line_relative(const Params& p);
  void csi_tab_forward(const Params& p);
  void csi_tab_backward(const Params& p);
  void csi_tab_clear(const Params& p);
  void csi_erase_display(const Params& p);
  void csi_erase_line(const Params& p);
  void csi_erase_chars(const Params& p);
  void csi_insert_chars(const Params& p);
  void csi_delete_chars(const Params& p);
  void csi_insert_lines(const Params& p);
  void csi_delete_lines(const Params& p);
  void csi_scroll_up(const Params& p);
  void csi_scroll_down(const Params& p);
  void csi_repeat(const Params& p);
  void csi_sgr(const Params& p);
  void csi_set_ansi(const Params& p);
  void csi_reset_ansi(const Params& p);
  void csi_set_private(const Params& p);
  void csi_reset_private(const Params& p);
  void csi_scroll_region(const Params& p);
  void csi_save_cursor(const Params& p);
  void csi_restore_cursor(const Params& p);
  void csi_device_status(const Params& p);
  void csi_primary_attributes(const Params& p);
  void csi_secondary_attributes(const Params& p);
  void csi_request_ansi_mode(const Params& p);
  void csi_request_private_mode(const Params& p);
  void csi_window_ops(const Params& p);
  void csi_soft_reset(const Params& p);

  TermConfig config_;
  ReplyFn reply_;
  WorkCount work_;  // counted by the terminal and both grids
  Grid primary_;
  Grid alternate_;
  Grid* grid_;  // the screen shown: &primary_ or &alternate_
  Point cursor_;
  bool wrap_pending_ = false;  // the last column was written; the next character wraps first
  Style pen_;
  Modes modes_;
  int top_ = 0;  // scroll region, inclusive
  int bottom_ = 0;
  std::vector<bool> tab_stops_;
  std::array<Charset, 2> charsets_{Charset::ascii, Charset::ascii};  // G0, G1
  int shift_ = 0;                                                    // 0: G0 (SI), 1: G1 (SO)
  std::array<SavedCursor, 2> saved_;                                 // one for each screen
  char32_t last_printed_ = 0;                                        // for REP
};

}  // namespace wexl::term
