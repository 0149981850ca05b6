/*
 * Implements the palette's text helpers over UTF-8, stepping one code point at a time with
 * text::next_char, which advances the index it is given. The matcher and the key filter share the
 * ASCII case fold and the printable test defined first. The Backspace and folder-name helpers work
 * on bytes and slash-separated parts.
 */
#include "ui/app/text_match.h"

#include "proto/text.h"

namespace wexl::ui::palette {
namespace {

char32_t fold(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

// Rejects the C0 controls below 32, DEL and the C1 controls 128 to 159.
bool is_printable(char32_t c) { return c >= 32 && !(c >= 127 && c <= 159); }

bool has_printable(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (is_printable(text::next_char(s, i))) return true;
  }
  return false;
}

}  // namespace

// A greedy subsequence scan: each query character consumes text characters until one folds equal,
// and `at` never goes back. For "fm" in "Fuzzy Match", 'f' stops at 'F' and 'm' at 'M'. An empty
// trimmed query skips the loop and matches.
bool fuzzy_matches(std::string_view text_value, std::string_view query) {
  // Walks both texts once, without copies: the filter runs for every row of every frame.
  std::string_view needle = text::trim(query);
  size_t at = 0;
  for (size_t q = 0; q < needle.size();) {
    char32_t want = fold(text::next_char(needle, q));
    while (true) {
      if (at == text_value.size()) return false;
      if (fold(text::next_char(text_value, at)) == want) break;
    }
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
    // The name counts only when it is exactly one code point: "a" passes, while "enter" leaves i
    // short of its size.
    if (i == key.key.size() && is_printable(c)) return key.key;
  }
  return std::nullopt;
}

// Drops trailing continuation bytes (10xxxxxx), then the lead byte: "é" is C3 A9, so A9 goes
// first, then C3.
void pop_code_point(std::string& s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty()) s.pop_back();
}

std::string path_display_name(std::string_view path) {
  std::string_view last;
  // `<=` lets the part after the last slash be read. The step past the end stops the loop.
  // "/a/b//" yields "a", then "b", then empty parts, so `last` is "b".
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") last = part;
    at = slash + 1;
  }
  if (last.empty() || last == "..") return std::string(path);
  return std::string(last);
}

}  // namespace wexl::ui::palette
