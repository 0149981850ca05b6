/*
 * Text helpers for the remote layer, mostly forwarding to the shared wexl::text and UTF-8
 * routines; ascii_lower and split_whitespace are implemented here.
 */
#include "ssh/text.h"

#include "proto/text.h"
#include "proto/utf8.h"

namespace wexl::ssh::text {

void append_utf8(std::string& out, char32_t cp) { wexl::append_utf8(out, cp); }

std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  // Relies on next_char moving i past the character it returns; otherwise the loop would not end.
  for (size_t i = 0; i < s.size();) out.push_back(wexl::text::next_char(s, i));
  return out;
}

std::string lossy_utf8(std::string_view s) { return wexl::to_valid_utf8(s); }

bool is_unicode_whitespace(char32_t cp) { return wexl::text::is_whitespace(cp); }

bool is_control(char32_t cp) { return wexl::text::is_control(cp); }

std::string_view trim(std::string_view s) { return wexl::text::trim(s); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only the bytes A-Z change, so multibyte UTF-8 sequences pass through intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

std::vector<std::string> split_whitespace(std::string_view s) {
  std::vector<std::string> words;
  std::string current;
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t cp = wexl::text::next_char(s, i);
    if (wexl::text::is_whitespace(cp)) {
      // A run of white space closes the current word once, and empty words are never pushed.
      if (!current.empty()) words.push_back(std::move(current)), current.clear();
    } else {
      // Copies the character's original bytes rather than re-encoding cp; "  ls \t-la " gives
      // ["ls", "-la"].
      current.append(s.substr(start, i - start));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

}  // namespace wexl::ssh::text
