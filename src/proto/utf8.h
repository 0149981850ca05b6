#pragma once
// UTF-8 checks shared by the JSON reader and writer.

#include <cstdint>
#include <string>
#include <string_view>

namespace wexl {

// What stands for a sequence that is no UTF-8: U+FFFD.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it starts with a bad one.
size_t utf8_sequence_length(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
void append_utf8(std::string& out, uint32_t code_point);
// Each maximal bad subsequence becomes one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
// The units `to_valid_utf8` divides bytes into: a character, or a bad subsequence that becomes
// one U+FFFD. The length of the unit at the start of `bytes` (0 when it is empty), and the start
// of the unit that ends at `end`, which must be the end of a unit (as the end of `bytes` is):
// the units can so be walked back from the end, each found from at most four bytes.
size_t utf8_unit_length(std::string_view bytes);
size_t utf8_unit_start(std::string_view bytes, size_t end);
// The longest prefix of `bytes` of at most `max_bytes` that does not end inside a character.
std::string_view utf8_prefix(std::string_view bytes, size_t max_bytes);

}  // namespace wexl
