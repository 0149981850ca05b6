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
// Unicode's format characters (general category Cf): the zero-width space, joiners, the byte-order
// mark, the soft hyphen, the bidi controls, the tag characters and the rest.
bool is_format_char(char32_t c);

// A text from outside (a title, a name, a path, an error) made safe to show on one line, in the
// window and in the command line's human output alike: tab, line feed and carriage return as
// \t \n \r, other control characters (C0, DEL, C1), the line and paragraph separators
// (U+2028, U+2029) and the characters that draw nothing where they stand (the format characters
// and the rest of Unicode's Default_Ignorable_Code_Point: the combining grapheme joiner, the
// Hangul fillers, stray variation selectors) as \u{hex}, a byte that starts no UTF-8 character
// as U+FFFD. So no such text can break its line, reorder what stands around it, drive a terminal,
// or pass for another text through characters that draw nothing.
// Kept as they are: combining and wide characters; a variation selector right after a character
// it picks a form of (an emoji or text presentation, a standardized or ideographic variant); the
// format characters that draw a sign of their own (the Arabic number signs); the zero-width
// joiner and non-joiner after a character that is not ASCII (emoji sequences, the Indic and
// Persian scripts need them; between ASCII letters they only hide); the tags of a subdivision
// flag (black flag, three to six tag letters or digits, cancel tag).
std::string escape_for_line(std::string_view text);
// The same for a text of many lines (a mail body): line feeds, a carriage return before one, and
// tabs are kept (a CR LF pair as one line feed); a lone carriage return is escaped.
std::string escape_for_lines(std::string_view text);

// How many characters of a value a message quotes back to the user.
inline constexpr size_t kEchoedScalars = 120;
// `value` cut after `max_scalars` characters and marked with "…" when cut: a value quoted in an
// error stays readable however much was pasted.
std::string excerpt(std::string_view value, size_t max_scalars = kEchoedScalars);

// `value` as escape_for_line shows it, cut after `max_scalars` shown characters and marked with
// "…" when cut; an escape counts as the characters it shows and is never split, and what is
// kept reads exactly as the whole value's line does. How the command line quotes back what the
// user typed, whatever bytes and however many were given.
std::string excerpt_for_line(std::string_view value, size_t max_scalars = kEchoedScalars);

}  // namespace wexl::text
