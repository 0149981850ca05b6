// The terminal's state outside the grid's cells: construction, saved cursors, the alternate
// screen, modes, resets and resizing.
#include <algorithm>

#include "term/terminal.h"

namespace wexl::term {
namespace {

constexpr int kTabWidth = 8;

std::vector<bool> default_tab_stops(int cols) {
  std::vector<bool> stops(size_t(cols), false);
  for (int c = kTabWidth; c < cols; c += kTabWidth) stops[size_t(c)] = true;
  return stops;
}

}  // namespace

Terminal::Terminal(uint16_t cols, uint16_t rows, TermConfig config, ReplyFn reply)
    : config_(config),
      reply_(std::move(reply)),
      primary_(cols, rows, config.scrollback_lines, work_),
      alternate_(cols, rows, 0, work_),
      grid_(&primary_) {
  bottom_ = last_row();
  tab_stops_ = default_tab_stops(this->cols());
}

uint64_t Terminal::visible_row_version(int r) const {
  const int l = r - int(grid_->display_offset());
  return l >= 0 ? grid_->line_version(l) : grid_->all_lines_version();
}

std::span<const Cell> Terminal::visible_row(int r) const {
  return grid_->view_row(r);
}

void Terminal::reply(std::string_view bytes) {
  if (reply_) reply_(bytes);
}

// --- state --------------------------------------------------------------------------------

void Terminal::save_cursor() {
  saved_[in_alt() ? 1 : 0] =
      SavedCursor{cursor_, pen_, modes_.has(Mode::origin), charsets_, shift_};
}

void Terminal::restore_cursor() {
  const SavedCursor& s = saved_[in_alt() ? 1 : 0];
  pen_ = s.pen;
  modes_.set(Mode::origin, s.origin);
  charsets_ = s.charsets;
  shift_ = s.shift;
  move_to(s.pos.line, s.pos.col);
}

void Terminal::enter_alt_screen(bool clear) {
  if (!in_alt()) {
    primary_.set_display_offset(0);
    grid_ = &alternate_;
  }
  if (clear) {
    for (int l = 0; l < rows(); ++l) grid_->clear_line(l, blank());
  }
  modes_.set(Mode::alt_screen, true);
}

void Terminal::leave_alt_screen(bool clear) {
  if (in_alt()) {
    if (clear) {
      for (int l = 0; l < rows(); ++l) grid_->clear_line(l, blank());
    }
    grid_ = &primary_;
  }
  modes_.set(Mode::alt_screen, false);
}

void Terminal::set_ansi_mode(uint16_t number, bool on) {
  if (auto mode = mode_from_number(number, false)) modes_.set(*mode, on);
}

void Terminal::set_private_mode(uint16_t number, bool on) {
  switch (number) {
    case 1048:
      on ? save_cursor() : restore_cursor();
      return;
    case 47:
      on ? enter_alt_screen(false) : leave_alt_screen(false);
      return;
    case 1047:
      on ? enter_alt_screen(false) : leave_alt_screen(true);
      return;
    case 1049:
      if (on) {
        if (!in_alt()) save_cursor();
        enter_alt_screen(true);
      } else {
        leave_alt_screen(false);
        restore_cursor();
      }
      return;
  }
  auto mode = mode_from_number(number, true);
  if (!mode) return;
  // The mouse reporting modes exclude one another: the last one set is the one in force.
  if (on && (number == 9 || number == 1000 || number == 1002 || number == 1003)) {
    for (Mode m : {Mode::mouse_x10, Mode::mouse_click, Mode::mouse_drag, Mode::mouse_motion}) {
      modes_.set(m, false);
    }
  }
  modes_.set(*mode, on);
  if (*mode == Mode::origin) move_to_origin_relative(0, 0);
  if (*mode == Mode::autowrap && !on) wrap_pending_ = false;
}

void Terminal::set_scroll_region(int top, int bottom) {
  if (top >= bottom) return;
  top_ = top;
  bottom_ = bottom;
  move_to_origin_relative(0, 0);
}

void Terminal::soft_reset() {
  for (Mode m : {Mode::insert, Mode::origin, Mode::cursor_keys}) modes_.set(m, false);
  modes_.set(Mode::autowrap, true);
  modes_.set(Mode::show_cursor, true);
  pen_ = Style{};
  top_ = 0;
  bottom_ = last_row();
  charsets_ = {Charset::ascii, Charset::ascii};
  shift_ = 0;
  saved_ = {};
  wrap_pending_ = false;
}

// Blanks both screens in the rows they have: a program can send resets back to back, and
// fresh screens for each would cost far more than clearing these.
void Terminal::full_reset() {
  primary_.reset();
  alternate_.reset();
  grid_ = &primary_;
  modes_ = Modes{};
  soft_reset();
  tab_stops_ = default_tab_stops(cols());
  cursor_ = Point{};
  last_printed_ = 0;
}

void Terminal::resize(uint16_t cols, uint16_t rows) {
  cols = std::max<uint16_t>(cols, 1);
  rows = std::max<uint16_t>(rows, 1);
  if (cols == this->cols() && rows == this->rows()) return;
  // A pending wrap goes to the grid as the column just past the last one, so that the next
  // character still starts the next row after a reflow.
  Point cursor = cursor_;
  if (wrap_pending_) cursor.col = this->cols();
  // The screen not shown keeps its own cursor: the one saved when the alternate screen came.
  Point& other = saved_[0].pos;
  if (in_alt()) {
    cursor = alternate_.resize(cols, rows, cursor, false);
    other = primary_.resize(cols, rows, other, true);
  } else {
    cursor = primary_.resize(cols, rows, cursor, true);
    alternate_.resize(cols, rows, Point{}, false);
  }
  for (SavedCursor& s : saved_) {
    s.pos.line = std::clamp(s.pos.line, 0, rows - 1);
    s.pos.col = std::clamp(s.pos.col, 0, cols - 1);
  }
  wrap_pending_ = cursor.col >= cols && modes_.has(Mode::autowrap);
  cursor_ = Point{cursor.line, std::min<int>(cursor.col, cols - 1)};
  top_ = 0;
  bottom_ = rows - 1;
  std::vector<bool> stops = default_tab_stops(cols);
  std::copy_n(tab_stops_.begin(), std::min(tab_stops_.size(), stops.size()), stops.begin());
  tab_stops_ = std::move(stops);
}

}  // namespace wexl::term
