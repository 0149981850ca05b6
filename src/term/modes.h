#pragma once
// Terminal modes that the model tracks, by their xterm names and numbers, and the mode report
// (DECRQM) states.

#include <cstdint>
#include <optional>

namespace wexl::term {

enum class Mode : uint8_t {
  // ANSI modes (SM / RM)
  insert,   // IRM, 4
  newline,  // LNM, 20
  // DEC private modes (DECSET / DECRST)
  cursor_keys,       // DECCKM, 1: application cursor keys
  origin,            // DECOM, 6
  autowrap,          // DECAWM, 7
  show_cursor,       // DECTCEM, 25
  mouse_x10,         // 9
  mouse_click,       // 1000
  mouse_drag,        // 1002
  mouse_motion,      // 1003
  mouse_sgr,         // 1006
  alternate_scroll,  // 1007
  alt_screen,        // 47, 1047 and 1049 all report whether the alternate screen is shown
  bracketed_paste,   // 2004
};

// The set of modes that are on.
class Modes {
 public:
  // Modes on at start and after a reset: autowrap, cursor shown and alternate scroll.
  Modes();
  bool has(Mode m) const { return bits_ & bit(m); }
  void set(Mode m, bool on) { bits_ = on ? (bits_ | bit(m)) : (bits_ & ~bit(m)); }
  // Any of the mouse reporting modes (9, 1000, 1002, 1003).
  bool mouse_reporting() const;

 private:
  static uint32_t bit(Mode m) { return uint32_t(1) << unsigned(m); }
  uint32_t bits_ = 0;
};

// The mode a mode number names, private (with '?') or ANSI; none for modes not tracked.
std::optional<Mode> mode_from_number(uint16_t number, bool is_private);

// The state digit of a mode report: 1 set, 2 reset, 0 for a mode that is not known.
int mode_report_state(const Modes& modes, uint16_t number, bool is_private);

}  // namespace wexl::term
