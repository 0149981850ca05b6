#pragma once
// The bytes a terminal program expects for a key press or a paste, under the modes the model
// has at that moment. Stateless: each key and each paste is encoded on its own.

#include <optional>
#include <string>
#include <string_view>

#include "term/modes.h"
#include "ui/kit/events.h"

namespace wexl::ui::key_input {

// The bytes of one key, or nothing when the key is not for the terminal (any ⌘ combination,
// function keys, control with most punctuation): such a key goes on to the window.
std::optional<std::string> encode_keystroke(const KeyEvent& key, const term::Modes& modes);

// Line ends become CR; with bracketed paste on, the text is wrapped in the paste markers and
// loses its ESC bytes so that it cannot end the paste early.
std::string encode_paste(std::string_view text, const term::Modes& modes);

}  // namespace wexl::ui::key_input
