/*
 * Builds the reply strings sent back for queries, filling numbers in with fmt::format.
 */
#include "term/replies.h"

#include <fmt/format.h>

namespace wexl::term {

std::string reply_status_ok() { return "\x1b[0n"; }

std::string reply_cursor_position(int line, int column) {
  return fmt::format("\x1b[{};{}R", line, column);
}

std::string reply_primary_attributes() { return "\x1b[?6c"; }

std::string reply_secondary_attributes() { return fmt::format("\x1b[>0;{};1c", kTerminalVersion); }

std::string reply_mode(int mode, int state, bool is_private) {
  // Example: mode 2004, state 1, private gives ESC [ ? 2004 ; 1 $ y.
  return fmt::format("\x1b[{}{};{}$y", is_private ? "?" : "", mode, state);
}

std::string reply_text_area_chars(int rows, int columns) {
  return fmt::format("\x1b[8;{};{}t", rows, columns);
}

}  // namespace wexl::term
