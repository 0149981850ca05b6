#pragma once
// Checks of user-given texts: Unicode white space, control characters, trimming. Lengths are
// bytes of UTF-8; characters are Unicode scalar values.

#include <string>
#include <string_view>

namespace wexl::text {

bool is_whitespace(char32_t c);
// U+0000..U+001F and U+007F..U+009F.
bool is_control(char32_t c);
// Removes Unicode white space from both ends.
std::string_view trim(std::string_view s);
bool has_whitespace_or_control(std::string_view s);
// Decodes the character at `i` and advances `i` past it; a bad byte decodes as U+FFFD.
char32_t next_char(std::string_view s, size_t& i);
// Equal when ASCII letters are compared without their case; other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
// A text from outside (a stored title, name or path, a remote program's output) made safe for
// one human line: tab, line feed and carriage return as \t \n \r, other control characters
// (C0, DEL, C1) as \u{hex}, a byte that starts no UTF-8 character as U+FFFD.
std::string escape_controls(std::string_view text);

}  // namespace wexl::text
