// Control sequences (CSI): one row of the table per sequence, one handler per row.
#include <algorithm>

#include "term/replies.h"
#include "term/sgr.h"
#include "term/terminal.h"

namespace wexl::term {

// One row of the dispatch table: a final byte, the exact intermediate string that must come with
// it, and the member that handles the sequence.
struct Terminal::CsiHandler {
  char final;
  // Compared as a whole string, so "$" and "?$" are different keys, and a sequence with extra or
  // missing intermediates matches no row.
  std::string_view intermediates;  // private marker and intermediate bytes
  void (Terminal::*handle)(const Params&);
};

// Searched in order, and the first row matching both final and intermediates wins. Some handlers
// serve two rows: csi_column for G and `, csi_position for H and f, and the erase handlers for
// both the plain and the "?" forms.
const Terminal::CsiHandler Terminal::kCsiHandlers[] = {
    {'@', "", &Terminal::csi_insert_chars},           // ICH
    {'A', "", &Terminal::csi_cursor_up},              // CUU
    {'B', "", &Terminal::csi_cursor_down},            // CUD
    {'C', "", &Terminal::csi_cursor_forward},         // CUF
    {'D', "", &Terminal::csi_cursor_back},            // CUB
    {'E', "", &Terminal::csi_next_line},              // CNL
    {'F', "", &Terminal::csi_previous_line},          // CPL
    {'G', "", &Terminal::csi_column},                 // CHA
    {'H', "", &Terminal::csi_position},               // CUP
    {'I', "", &Terminal::csi_tab_forward},            // CHT
    {'J', "", &Terminal::csi_erase_display},          // ED
    {'J', "?", &Terminal::csi_erase_display},         // DECSED
    {'K', "", &Terminal::csi_erase_line},             // EL
    {'K', "?", &Terminal::csi_erase_line},            // DECSEL
    {'L', "", &Terminal::csi_insert_lines},           // IL
    {'M', "", &Terminal::csi_delete_lines},           // DL
    {'P', "", &Terminal::csi_delete_chars},           // DCH
    {'S', "", &Terminal::csi_scroll_up},              // SU
    {'T', "", &Terminal::csi_scroll_down},            // SD
    {'X', "", &Terminal::csi_erase_chars},            // ECH
    {'Z', "", &Terminal::csi_tab_backward},           // CBT
    {'`', "", &Terminal::csi_column},                 // HPA
    {'a', "", &Terminal::csi_column_relative},        // HPR
    {'b', "", &Terminal::csi_repeat},                 // REP
    {'c', "", &Terminal::csi_primary_attributes},     // DA1
    {'c', ">", &Terminal::csi_secondary_attributes},  // DA2
    {'d', "", &Terminal::csi_line},                   // VPA
    {'e', "", &Terminal::csi_line_relative},          // VPR
    {'f', "", &Terminal::csi_position},               // HVP
    {'g', "", &Terminal::csi_tab_clear},              // TBC
    {'h', "", &Terminal::csi_set_ansi},               // SM
    {'h', "?", &Terminal::csi_set_private},           // DECSET
    {'l', "", &Terminal::csi_reset_ansi},             // RM
    {'l', "?", &Terminal::csi_reset_private},         // DECRST
    {'m', "", &Terminal::csi_sgr},                    // SGR
    {'n', "", &Terminal::csi_device_status},          // DSR
    {'p', "!", &Terminal::csi_soft_reset},            // DECSTR
    {'p', "$", &Terminal::csi_request_ansi_mode},     // DECRQM
    {'p', "?$", &Terminal::csi_request_private_mode},
    {'r', "", &Terminal::csi_scroll_region},   // DECSTBM
    {'s', "", &Terminal::csi_save_cursor},     // SCOSC
    {'t', "", &Terminal::csi_window_ops},      // XTWINOPS
    {'u', "", &Terminal::csi_restore_cursor},  // SCORC
};

// A linear scan over the table, with no lookup structure to keep in step when a row is added.
void Terminal::csi_dispatch(const Params& params, std::string_view intermediates, char final) {
  for (const CsiHandler& h : kCsiHandlers) {
    if (h.final == final && h.intermediates == intermediates) {
      (this->*h.handle)(params);
      return;
    }
  }
  // Anything else (cursor style, key modifier options, queries without an answer) is ignored.
}

// --- cursor -------------------------------------------------------------------------------

// Vertical moves stop at the scroll region's edge when they start inside it.
void Terminal::csi_cursor_up(const Params& p) {
  const int limit = cursor_.line >= top_ ? top_ : 0;
  move_to(std::max(cursor_.line - p.count(0), limit), cursor_.col);
}

void Terminal::csi_cursor_down(const Params& p) {
  // Mirrors csi_cursor_up: starting below bottom_, only the last screen row limits the move.
  const int limit = cursor_.line <= bottom_ ? bottom_ : last_row();
  move_to(std::min(cursor_.line + p.count(0), limit), cursor_.col);
}

void Terminal::csi_cursor_forward(const Params& p) {
  move_to(cursor_.line, cursor_.col + p.count(0));
}

void Terminal::csi_cursor_back(const Params& p) { move_to(cursor_.line, cursor_.col - p.count(0)); }

void Terminal::csi_next_line(const Params& p) {
  // move_to inside csi_cursor_down already ends a pending wrap; the carriage return then puts the
  // cursor in column 0.
  csi_cursor_down(p);
  carriage_return();
}

void Terminal::csi_previous_line(const Params& p) {
  csi_cursor_up(p);
  carriage_return();
}

// Converts the 1-based column to 0-based; move_to clamps, so a column past the edge lands on the
// last column.
void Terminal::csi_column(const Params& p) { move_to(cursor_.line, p.count(0) - 1); }

void Terminal::csi_column_relative(const Params& p) {
  move_to(cursor_.line, cursor_.col + p.count(0));
}

void Terminal::csi_position(const Params& p) {
  // Under origin mode the line counts from top_ and is capped at bottom_. With top_=4, bottom_=10
  // and parameters 20;5, min(4+19, 10) = 10 and the column is 4.
  move_to_origin_relative(p.count(0) - 1, p.count(1) - 1);
}

void Terminal::csi_line(const Params& p) { move_to_origin_relative(p.count(0) - 1, cursor_.col); }

void Terminal::csi_line_relative(const Params& p) {
  // Unlike CUD, this is not held by the scroll region, only clamped to the screen by move_to.
  move_to(cursor_.line + p.count(0), cursor_.col);
}

void Terminal::csi_tab_forward(const Params& p) { tab_forward(p.count(0)); }

void Terminal::csi_tab_backward(const Params& p) { tab_backward(p.count(0)); }

void Terminal::csi_tab_clear(const Params& p) {
  // A value of 0 clears the stop at the cursor column and 3 clears every stop; other values change
  // nothing.
  if (p.at(0) == 0) tab_stops_[size_t(cursor_.col)] = false;
  if (p.at(0) == 3) std::fill(tab_stops_.begin(), tab_stops_.end(), false);
}

void Terminal::csi_save_cursor(const Params&) { save_cursor(); }

void Terminal::csi_restore_cursor(const Params&) { restore_cursor(); }

// --- erasing and scrolling ----------------------------------------------------------------

void Terminal::csi_erase_display(const Params& p) { erase_display(p.at(0)); }

void Terminal::csi_erase_line(const Params& p) { erase_line(p.at(0)); }

void Terminal::csi_erase_chars(const Params& p) {
  // erase_cells clips the end to the line width, so a count running past the edge stops there. The
  // cursor does not move.
  erase_cells(cursor_.line, cursor_.col, cursor_.col + p.count(0));
  wrap_pending_ = false;
}

void Terminal::csi_insert_chars(const Params& p) {
  // insert_blanks caps the count at the cells left from the cursor to the end of the line.
  insert_blanks(p.count(0));
  wrap_pending_ = false;
}

void Terminal::csi_delete_chars(const Params& p) {
  delete_chars(p.count(0));
  wrap_pending_ = false;
}

// Lines are inserted and deleted only inside the scroll region; the cursor goes to column 0.
void Terminal::csi_insert_lines(const Params& p) {
  // Outside the region nothing happens. Inside it, lines from the cursor down to bottom_ shift
  // down, and lines pushed past bottom_ are lost.
  if (cursor_.line < top_ || cursor_.line > bottom_) return;
  grid_->scroll_down(cursor_.line, bottom_, p.count(0), blank());
  carriage_return();
}

void Terminal::csi_delete_lines(const Params& p) {
  if (cursor_.line < top_ || cursor_.line > bottom_) return;
  grid_->scroll_up(cursor_.line, bottom_, p.count(0), blank(), false);
  carriage_return();
}

void Terminal::csi_scroll_up(const Params& p) {
  // Scrolls the whole region whatever the cursor's line, and the cursor stays where it is.
  grid_->scroll_up(top_, bottom_, p.count(0), blank(), true);
}

void Terminal::csi_scroll_down(const Params& p) {
  grid_->scroll_down(top_, bottom_, p.count(0), blank());
}

void Terminal::csi_scroll_region(const Params& p) {
  const int top = p.count(0) - 1;
  // The top is 1-based. A bottom of 0 means the last row, and a larger bottom is capped at rows().
  // With 24 rows, "5;30" gives top 4 and bottom 23. set_scroll_region ignores a region whose top
  // is not above its bottom, such as "10;10".
  const int bottom = p.at(1) == 0 ? last_row() : std::min<int>(p.at(1), rows()) - 1;
  set_scroll_region(top, bottom);
}

// Repeats the last character up to the end of the line, as tmux does. Programs repeat runs
// within a line; a count running on past it would make a few bytes rewrite and scroll the
// whole screen many times over.
void Terminal::csi_repeat(const Params& p) {
  // Nothing has been printed since construction or the last full reset.
  if (last_printed_ == 0) return;
  // Keeps the divisor at least 1.
  const int width = std::max(char_width(last_printed_), 1);
  // With a wrap pending nothing fits. Otherwise the count is the cells left divided by the width:
  // with 80 columns, the cursor at column 75 and a wide character, (80-75)/2 = 2, so a REP of 10
  // prints 2.
  const int room = wrap_pending_ ? 0 : (cols() - cursor_.col) / width;
  const int n = std::min<int>(p.count(0), room);
  for (int i = 0; i < n; ++i) print(last_printed_);
}

// --- rendition and modes ------------------------------------------------------------------

void Terminal::csi_sgr(const Params& p) { apply_sgr(p, pen_); }

void Terminal::csi_set_ansi(const Params& p) {
  // Each parameter is applied on its own; set_ansi_mode ignores numbers it does not know.
  for (size_t i = 0; i < p.size(); ++i) set_ansi_mode(p.at(i), true);
}

void Terminal::csi_reset_ansi(const Params& p) {
  for (size_t i = 0; i < p.size(); ++i) set_ansi_mode(p.at(i), false);
}

void Terminal::csi_set_private(const Params& p) {
  // Applied in list order, so among mouse modes set in one sequence, the last one listed stays in
  // force.
  for (size_t i = 0; i < p.size(); ++i) set_private_mode(p.at(i), true);
}

void Terminal::csi_reset_private(const Params& p) {
  for (size_t i = 0; i < p.size(); ++i) set_private_mode(p.at(i), false);
}

void Terminal::csi_soft_reset(const Params&) { soft_reset(); }

// --- replies ------------------------------------------------------------------------------

void Terminal::csi_device_status(const Params& p) {
  if (p.at(0) == 5) reply(reply_status_ok());
  if (p.at(0) == 6) {
    const int line = cursor_.line - (modes_.has(Mode::origin) ? top_ : 0);
    reply(reply_cursor_position(line + 1, cursor_.col + 1));
  }
}

void Terminal::csi_primary_attributes(const Params& p) {
  // Answers only when the parameter is 0.
  if (p.at(0) == 0) reply(reply_primary_attributes());
}

void Terminal::csi_secondary_attributes(const Params& p) {
  if (p.at(0) == 0) reply(reply_secondary_attributes());
}

void Terminal::csi_request_ansi_mode(const Params& p) {
  // Replies for any number asked; mode_report_state supplies the state in the reply.
  reply(reply_mode(p.at(0), mode_report_state(modes_, p.at(0), false), false));
}

void Terminal::csi_request_private_mode(const Params& p) {
  reply(reply_mode(p.at(0), mode_report_state(modes_, p.at(0), true), true));
}

void Terminal::csi_window_ops(const Params& p) {
  // Only operation 18 gets an answer: the text area size, given as rows then columns.
  if (p.at(0) == 18) reply(reply_text_area_chars(rows(), cols()));
}

}  // namespace wexl::term
