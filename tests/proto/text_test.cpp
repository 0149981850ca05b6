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

}  // namespace
}  // namespace wexl
