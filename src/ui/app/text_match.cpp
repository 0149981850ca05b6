#include "ui/app/text_match.h"

#include <vector>

#include "proto/text.h"

namespace wexl::ui::palette {
namespace {

std::vector<char32_t> folded_chars(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    char32_t c = text::next_char(s, i);
    out.push_back(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c);
  }
  return out;
}

bool is_printable(char32_t c) { return c >= 32 && !(c >= 127 && c <= 159); }

bool has_printable(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (is_printable(text::next_char(s, i))) return true;
  }
  return false;
}

}  // namespace

bool fuzzy_matches(std::string_view text_value, std::string_view query) {
  auto needle = folded_chars(text::trim(query));
  if (needle.empty()) return true;
  auto hay = folded_chars(text_value);
  size_t at = 0;
  for (char32_t c : needle) {
    while (at < hay.size() && hay[at] != c) ++at;
    if (at == hay.size()) return false;
    ++at;
  }
  return true;
}

std::optional<std::string> keystroke_printable_text(const KeyEvent& key) {
  if (key.modifiers.platform || key.modifiers.control) return std::nullopt;
  if (key.key == "space") return std::string(" ");
  if (!key.text.empty() && has_printable(key.text)) return key.text;
  size_t i = 0;
  if (!key.key.empty()) {
    char32_t c = text::next_char(key.key, i);
    if (i == key.key.size() && is_printable(c)) return key.key;
  }
  return std::nullopt;
}

}  // namespace wexl::ui::palette
