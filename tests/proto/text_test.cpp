#include "proto/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexl {
namespace {

// Trimming by decoding every character from the front: the meaning `trim` must keep.
std::string_view trim_by_decoding(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t next = begin;
    if (!text::is_whitespace(text::next_char(s, next))) break;
    begin = next;
  }
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    if (!text::is_whitespace(text::next_char(s, i))) end = i;
  }
  return s.substr(begin, end - begin);
}

TEST(Trim, MatchesDecodingEveryCharacter) {
  const std::string nbsp = "\xc2\xa0", ideographic = "\xe3\x80\x80", line_sep = "\xe2\x80\xa8";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", ""},
      {" a ", "a"},
      {"\t{\"seq\":1}\r\n", "{\"seq\":1}"},
      {nbsp + "x" + nbsp, "x"},
      {"x" + ideographic + " \n", "x"},
      {"x " + line_sep + "\n" + nbsp, "x"},
      {"caf\xc3\xa9 \n", "caf\xc3\xa9"},
      {"a\xc3\xa9", "a\xc3\xa9"},
      // A lead byte whose continuation is cut off by trailing blanks, or that stands last.
      {"a\xc2 ", "a\xc2"},
      {"a\xe3\x80 \n", "a\xe3\x80"},
      {"a\xe3\x80", "a\xe3\x80"},
      {"a\xc2", "a\xc2"},
      {"\x80\x80 ", "\x80\x80"},
      {"\xff", "\xff"},
      // Halves of a multi-byte blank are no blank.
      {"x\xc2", "x\xc2"},
      {"x\xa0 ", "x\xa0"},
      {nbsp + nbsp, ""},
      {" \xc2\xa0\xc2", "\xc2"},
      {std::string(100000, '7') + ",1]}\n", std::string(100000, '7') + ",1]}"},
  };
  for (const auto& [input, trimmed] : cases) {
    EXPECT_EQ(text::trim(input), trimmed) << input;
    EXPECT_EQ(text::trim(input), trim_by_decoding(input)) << input;
  }
}

TEST(Trim, AgreesWithDecodingOnEveryShortMixOfTrickyBytes) {
  // Every string of up to four bytes drawn from blanks, ASCII, lead and continuation bytes.
  const std::vector<char> alphabet = {' ', '\n', 'a', '\xc2', '\xa0', '\xe3', '\x80', '\xff'};
  std::vector<std::string> strings = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const auto& s : strings) {
      if (static_cast<int>(s.size()) != length - 1) continue;
      for (char c : alphabet) longer.push_back(s + c);
    }
    strings.insert(strings.end(), longer.begin(), longer.end());
  }
  for (const auto& s : strings) {
    ASSERT_EQ(text::trim(s), trim_by_decoding(s)) << testing::PrintToString(s);
    // The view stays inside the text.
    auto t = text::trim(s);
    ASSERT_TRUE(t.empty() || (t.data() >= s.data() && t.data() + t.size() <= s.data() + s.size()));
  }
}

TEST(EscapeForLine, EveryClassThatCouldLeaveItsLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Plain, combining and wide characters are kept as they are.
      {"", ""},
      {"plain title", "plain title"},
      {"cafe\u0301 \u5de5\u4f5c \U0001F600", "cafe\u0301 \u5de5\u4f5c \U0001F600"},
      {"\u05e9\u05dc\u05d5\u05dd", "\u05e9\u05dc\u05d5\u05dd"},  // right-to-left letters themselves
      // C0: the three with a short form, the others by number; DEL; C1.
      {"line1\nline2\r\nline3", "line1\\nline2\\r\\nline3"},
      {"T3\tTAB", "T3\\tTAB"},
      {std::string("a\0b", 3), "a\\u{0}b"},
      {"\x1b[2J\x07", "\\u{1b}[2J\\u{7}"},
      {"\x1f\x7f", "\\u{1f}\\u{7f}"},
      {"\u0080\u0085\u009b\u009f", "\\u{80}\\u{85}\\u{9b}\\u{9f}"},
      // Bidi embeddings, overrides, isolates and marks.
      {"\u202ARTL-override-txt.exe\u202C", "\\u{202a}RTL-override-txt.exe\\u{202c}"},
      {"\u202B\u202D", "\\u{202b}\\u{202d}"},
      {"\u202Eevil", "\\u{202e}evil"},
      {"\u202ERTL-override-txt.exe\u200F", "\\u{202e}RTL-override-txt.exe\\u{200f}"},
      {"\u2066a\u2067b\u2068c\u2069", "\\u{2066}a\\u{2067}b\\u{2068}c\\u{2069}"},
      {"\u200Ex\u061C", "\\u{200e}x\\u{61c}"},
      // The Unicode line and paragraph separators break a line as a line feed does.
      {"a\u2028b\u2029c", "a\\u{2028}b\\u{2029}c"},
      // Neighbours of the bidi controls are ordinary characters.
      {"\u200D\u206A\u202F\u2065", "\u200D\u206A\u202F\u2065"},
      // A byte that starts no character.
      {"x\x9by\xff", "x\uFFFDy\uFFFD"},
  };
  for (const auto& [input, shown] : cases) {
    EXPECT_EQ(text::escape_for_line(input), shown) << input;
  }
}

TEST(Excerpt, CutsLongValuesByCharacter) {
  EXPECT_EQ(text::excerpt("short"), "short");
  EXPECT_EQ(text::excerpt(std::string(120, 'a')), std::string(120, 'a'));
  EXPECT_EQ(text::excerpt(std::string(10000, 'a')), std::string(120, 'a') + "\u2026");
  // Cut between characters, never inside one.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\u5de5";
  std::string kept;
  for (int i = 0; i < 120; ++i) kept += "\u5de5";
  EXPECT_EQ(text::excerpt(wide), kept + "\u2026");
  EXPECT_EQ(text::excerpt("abcdef", 3), "abc\u2026");
}

// The form a message quotes a typed value in: escaped as a label, then cut by what it shows.
TEST(ExcerptForLine, EscapesThenCutsByShownCharactersNeverInsideAnEscape) {
  struct Case {
    std::string input;
    size_t max;
    std::string shown;
  };
  std::string esc_run(3000, '\x1b');
  std::string twenty_escapes;
  for (int i = 0; i < 20; ++i) twenty_escapes += "\\u{1b}";
  const Case cases[] = {
      {"plain", 120, "plain"},
      {"a\x1b]0;x\ab", 120, "a\\u{1b}]0;x\\u{7}b"},
      {"a\rb\xc2\x9b\u202Ec\xff", 120, "a\\rb\\u{9b}\\u{202e}c\uFFFD"},
      {std::string(120, 'a'), 120, std::string(120, 'a')},
      {std::string(3000, 'a'), 120, std::string(120, 'a') + "\u2026"},
      // Six shown characters an escape: twenty fit in 120, and a cut never splits one.
      {esc_run, 120, twenty_escapes + "\u2026"},
      {"ab\x1b", 7, "ab\u2026"},
      {"ab\x1b", 8, "ab\\u{1b}"},
      // A replaced byte and a wide character each show as one character.
      {"\xff\xff\xff\xff", 3, "\uFFFD\uFFFD\uFFFD\u2026"},
      {"\u5de5\u5de5\u5de5", 2, "\u5de5\u5de5\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::excerpt_for_line(c.input, c.max), c.shown) << c.input;
  }
}

}  // namespace
}  // namespace wexl
