/*
 * Maps the mode numbers of SM/RM and DECSET/DECRST to the tracked modes, and answers a mode
 * report's state from a Modes set. Lookups scan the one table below.
 */
#include "term/modes.h"

#include <iterator>

namespace wexl::term {
namespace {

struct ModeNumber {
  uint16_t number;
  bool is_private;
  Mode mode;
};

// Each number and privacy pair appears once, so the first match in the scan is the only one. Three
// private numbers lead to alt_screen. A number listed only under one kind is unknown as the other:
// 4 with '?' yields none.
constexpr ModeNumber kModeNumbers[] = {
    {4, false, Mode::insert},       {20, false, Mode::newline},
    {1, true, Mode::cursor_keys},   {6, true, Mode::origin},
    {7, true, Mode::autowrap},      {25, true, Mode::show_cursor},
    {9, true, Mode::mouse_x10},     {1000, true, Mode::mouse_click},
    {1002, true, Mode::mouse_drag}, {1003, true, Mode::mouse_motion},
    {1006, true, Mode::mouse_sgr},  {1007, true, Mode::alternate_scroll},
    {47, true, Mode::alt_screen},   {1047, true, Mode::alt_screen},
    {1049, true, Mode::alt_screen}, {2004, true, Mode::bracketed_paste},
};

}  // namespace

Modes::Modes() {
  set(Mode::autowrap, true);
  set(Mode::show_cursor, true);
  // On by default so that the wheel scrolls full-screen programs such as less and man.
  set(Mode::alternate_scroll, true);
}

bool Modes::mouse_reporting() const {
  return has(Mode::mouse_x10) || has(Mode::mouse_click) || has(Mode::mouse_drag) ||
         has(Mode::mouse_motion);
}

std::optional<Mode> mode_from_number(uint16_t number, bool is_private) {
  for (const auto& m : kModeNumbers) {
    if (m.number == number && m.is_private == is_private) return m.mode;
  }
  return std::nullopt;
}

int mode_report_state(const Modes& modes, uint16_t number, bool is_private) {
  auto mode = mode_from_number(number, is_private);
  if (!mode) return 0;
  // Example: ?2004 with bracketed paste off answers 2, and ?9999 answers 0.
  return modes.has(*mode) ? 1 : 2;
}

}  // namespace wexl::term
