/*
 * Builds a pane's model of at least 2 by 1 cells, and silences its replies while output is being
 * replayed.
 */
#include "ui/pane/pane_terminal.h"

#include <algorithm>

namespace wexl::ui {

PaneTerminal::PaneTerminal(uint16_t cols, uint16_t rows, term::ReplyFn reply)
    : terminal_(std::max<uint16_t>(cols, 2), std::max<uint16_t>(rows, 1),
                term::TermConfig{.scrollback_lines = kPaneScrollbackLines},
                [this, reply = std::move(reply)](std::string_view bytes) {
                  // Drops replies while replaying.
                  if (!replaying_ && reply) reply(bytes);
                }) {}

}  // namespace wexl::ui
