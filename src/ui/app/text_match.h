#pragma once
// The filter rule of the picker, the launcher and the sidebar search, the text a key press types
// into a single-line field and what Backspace takes from it, and the short name of a folder.

#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/events.h"

namespace wexl::ui::palette {

// True when the trimmed query is empty or its characters occur in order in the text, ASCII
// capitals matching their small letters.
bool fuzzy_matches(std::string_view text, std::string_view query);

// What the key types: nothing with ⌘ or control held; " " for space; else the typed text when it
// holds a printable character, else a one-character printable key name.
std::optional<std::string> keystroke_printable_text(const KeyEvent& key);

// Backspace in a field edited only at its end: removes the last character (one Unicode scalar
// value, 1 to 4 bytes of UTF-8); an empty text stays empty.
void pop_code_point(std::string& s);

// The folder name shown for a path: its last component, ignoring repeated and trailing
// separators and "." components; the path unchanged when that is the root, "..", or nothing.
std::string path_display_name(std::string_view path);

}  // namespace wexl::ui::palette
