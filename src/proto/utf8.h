#pragma once
// UTF-8 checks shared by the JSON reader and writer.

#include <cstdint>
#include <string>
#include <string_view>

namespace wexl {

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it starts with a bad one.
size_t utf8_sequence_length(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
void append_utf8(std::string& out, uint32_t code_point);
// Each maximal bad subsequence becomes one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
// The longest prefix of `bytes` of at most `max_bytes` that does not end inside a character.
std::string_view utf8_prefix(std::string_view bytes, size_t max_bytes);

}  // namespace wexl
