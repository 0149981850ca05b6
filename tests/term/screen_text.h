#pragma once
// Test helpers: feeding a terminal and reading its screen back as text.

#include <string>
#include <string_view>
#include <vector>

#include "term/parser.h"
#include "term/terminal.h"

namespace wexl::term::termtest {

void append_utf8(std::string& out, char32_t c);
// The characters of row r of the view, wide characters once, trailing blanks removed.
std::string row_text(const Terminal& term, int r);
// All rows of the view, one string each.
std::vector<std::string> screen_lines(const Terminal& term);
// The rows of the view joined with '\n', trailing empty rows removed.
std::string screen_text(const Terminal& term);
// The history lines, oldest first, then the screen lines, each without trailing blanks.
std::vector<std::string> all_lines(const Terminal& term);

// A terminal with its own parser, collecting the replies it sends.
struct TestTerm {
  TestTerm(uint16_t cols, uint16_t rows, size_t scrollback = 10000);
  TestTerm(const TestTerm&) = delete;  // the reply callback points at this object
  TestTerm& operator=(const TestTerm&) = delete;
  void feed(std::string_view bytes) { parser.advance(term, bytes); }
  std::string text() const { return screen_text(term); }

  std::string replies;
  Parser parser;
  Terminal term;
};

}  // namespace wexl::term::termtest
