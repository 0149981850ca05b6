/*
 * Turns terminal cells back into UTF-8 text for the tests, and builds TestTerm so that its reply
 * callback appends to its own replies string. row_text reads one view row, skipping wide spacers
 * so that a wide character shows once, and strips trailing spaces. screen_lines and screen_text
 * build on row_text, while all_lines walks history and screen through line().
 */
#include "screen_text.h"

namespace wexl::term::termtest {
// Picks 1 to 4 bytes by range; for example U+4E2D is below 0x10000 and gives E4 B8 AD.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string row_text(const Terminal& term, int r) {
  std::string out;
  for (const Cell& cell : term.visible_row(r)) {
    if (!cell.wide_spacer()) append_utf8(out, cell.ch);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> screen_lines(const Terminal& term) {
  std::vector<std::string> lines;
  for (int r = 0; r < term.rows(); ++r) lines.push_back(row_text(term, r));
  return lines;
}

std::string screen_text(const Terminal& term) {
  auto lines = screen_lines(term);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::vector<std::string> all_lines(const Terminal& term) {
  std::vector<std::string> lines;
  // Negative indices address history, and -history_size is the oldest line kept.
  for (int l = -int(term.history_size()); l < term.rows(); ++l) {
    std::string text;
    const Row row = term.line(l);
    for (const Cell& cell : row.cells) {
      if (!cell.wide_spacer()) append_utf8(text, cell.ch);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

// The lambda captures this, which is why TestTerm's copy is deleted.
TestTerm::TestTerm(uint16_t cols, uint16_t rows, size_t scrollback)
    : term(cols, rows, TermConfig{scrollback},
           [this](std::string_view bytes) { replies.append(bytes); }) {}

}  // namespace wexl::term::termtest
