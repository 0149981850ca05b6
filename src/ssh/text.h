#pragma once
// Text helpers shared by the remote layer: remote output arrives as bytes and is read as UTF-8
// with invalid sequences replaced, and checks on aliases need Unicode white space.

#include <string>
#include <string_view>
#include <vector>

namespace wexl::ssh::text {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Unicode code points of valid UTF-8 (invalid bytes come out as U+FFFD).
std::vector<char32_t> code_points(std::string_view utf8);
void append_utf8(std::string& out, char32_t cp);

bool is_unicode_whitespace(char32_t cp);
bool is_control(char32_t cp);  // general category Cc

// Removes Unicode white space from both ends.
std::string_view trim(std::string_view s);
std::string ascii_lower(std::string_view s);
bool contains(std::string_view haystack, std::string_view needle);
bool starts_with(std::string_view s, std::string_view prefix);

// Splits at runs of Unicode white space, dropping empty words.
std::vector<std::string> split_whitespace(std::string_view s);

}  // namespace wexl::ssh::text
