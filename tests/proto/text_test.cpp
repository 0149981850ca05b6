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
      // Neighbours of the bidi controls: a narrow no-break space is seen; the code point reserved
      // among them is reserved for another that draws nothing.
      {"\u202F\u2065", "\u202F\\u{2065}"},
      // Format characters that draw nothing, so "sn\u200bap6" would pass for "snap6": the
      // zero-width space, word joiner and invisible operators, byte-order mark, soft hyphen,
      // Mongolian vowel separator, interlinear annotation, language tag, deprecated controls.
      {"sn\u200Bap6", "sn\\u{200b}ap6"},
      {"\uFEFFsnap6", "\\u{feff}snap6"},
      {"sn\u00ADap\u2060\u2061\u2064", "sn\\u{ad}ap\\u{2060}\\u{2061}\\u{2064}"},
      {"a\u180Eb\uFFF9c\uFFFB", "a\\u{180e}b\\u{fff9}c\\u{fffb}"},
      {"\U000E0001x\u206A\u206F", "\\u{e0001}x\\u{206a}\\u{206f}"},
      // Tags outside a flag would carry a text no one sees ("hi" here).
      {"ok\U000E0068\U000E0069\U000E007F", "ok\\u{e0068}\\u{e0069}\\u{e007f}"},
      // Joiners between ASCII letters, at the start, doubled or after an escape only hide.
      {"sn\u200Dap\u200C6", "sn\\u{200d}ap\\u{200c}6"},
      {"\u200Dx", "\\u{200d}x"},
      {"\U0001F469\u200D\u200D\U0001F4BB", "\U0001F469\u200D\\u{200d}\U0001F4BB"},
      {"\u200B\u200D\U0001F4BB", "\\u{200b}\\u{200d}\U0001F4BB"},
      // What scripts and emoji need is kept: a ZWJ emoji sequence (with a skin tone and a
      // variation selector), a Devanagari half form, Persian with its non-joiner, variation
      // selectors, a keycap, a region flag and a subdivision flag (Scotland), the Arabic
      // number sign over its digits.
      {"\U0001F469\U0001F3FD\u200D\U0001F4BB \u2764\uFE0F\u200D\U0001F525",
       "\U0001F469\U0001F3FD\u200D\U0001F4BB \u2764\uFE0F\u200D\U0001F525"},
      {"\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937"},
      {"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
       "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"},
      {"\u8FBB\U000E0100 \u263A\uFE0E 1\uFE0F\u20E3 \U0001F1EB\U0001F1F7",
       "\u8FBB\U000E0100 \u263A\uFE0E 1\uFE0F\u20E3 \U0001F1EB\U0001F1F7"},
      {"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
       "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"},
      {"\u0600\u0661\u0662", "\u0600\u0661\u0662"},
      // A black flag whose tags are too many, too few or lack their end keeps only the flag.
      {"\U0001F3F4\U000E0067\U000E0062\U000E007F", "\U0001F3F4\\u{e0067}\\u{e0062}\\u{e007f}"},
      {"\U0001F3F4\U000E0067\U000E0062\U000E0073x", "\U0001F3F4\\u{e0067}\\u{e0062}\\u{e0073}x"},
      {"\U0001F3F4\U000E0061\U000E0061\U000E0061\U000E0061\U000E0061\U000E0061\U000E0061"
       "\U000E007F",
       "\U0001F3F4\\u{e0061}\\u{e0061}\\u{e0061}\\u{e0061}\\u{e0061}\\u{e0061}"
       "\\u{e0061}\\u{e007f}"},
      // A byte that starts no character.
      {"x\x9by\xff", "x\uFFFDy\uFFFD"},
  };
  for (const auto& [input, shown] : cases) {
    EXPECT_EQ(text::escape_for_line(input), shown) << input;
  }
}

// Characters of Unicode's Default_Ignorable_Code_Point that draw nothing where they stand: each
// would let a title pass for "deploy" or "snap6". A variation selector is one of them wherever
// it picks no form of the character before it.
TEST(EscapeForLine, InvisibleCharactersOfTheUnicodeDataAreEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The combining grapheme joiner, the Hangul fillers (compatibility, choseong, jungseong,
      // halfwidth), the Khmer inherent vowels.
      {"de\u034Fploy", "de\\u{34f}ploy"},
      {"deploy\u3164", "deploy\\u{3164}"},
      {"\u115Fdeploy\u1160", "\\u{115f}deploy\\u{1160}"},
      {"deploy\uFFA0", "deploy\\u{ffa0}"},
      {"\uD55C\u3164\uAE00", "\uD55C\\u{3164}\uAE00"},
      {"\u1780\u17B4\u17B5", "\u1780\\u{17b4}\\u{17b5}"},
      // Code points reserved for more such characters: a renderer draws nothing for them now.
      {"snap\uFFF0\U000E0002\U000E0FFF6", "snap\\u{fff0}\\u{e0002}\\u{e0fff}6"},
      // Variation selectors after a character they pick no form of: an ASCII letter, a Latin
      // letter, a kana (ideographic selectors are for ideographs), another selector, a joiner,
      // an escape, the start.
      {"snap\uFE0F6", "snap\\u{fe0f}6"},
      {"snap\uFE0E6\uFE00", "snap\\u{fe0e}6\\u{fe00}"},
      {"x\U000E0100y\u180Bz", "x\\u{e0100}y\\u{180b}z"},
      {"\u00E9\uFE0F \u3042\U000E0100", "\u00E9\\u{fe0f} \u3042\\u{e0100}"},
      {"\u2764\uFE0F\uFE0F", "\u2764\uFE0F\\u{fe0f}"},
      {"\U0001F469\u200D\uFE0F", "\U0001F469\u200D\\u{fe0f}"},
      {"\x1b\uFE0F", "\\u{1b}\\u{fe0f}"},
      {"\uFE0Fsnap6", "\\u{fe0f}snap6"},
      // A joiner after a keycap's base: the pair is no letter of a joining script.
      {"1\uFE0F\u200Dx", "1\uFE0F\\u{200d}x"},
  };
  for (const auto& [input, shown] : cases) {
    EXPECT_EQ(text::escape_for_line(input), shown) << input;
    EXPECT_EQ(text::excerpt_for_line(input), shown) << input;
  }
}

// What scripts and emoji need draws something, so it is shown as it is, in a line and in an
// error's quote alike.
TEST(EscapeForLine, KeepsWhatEmojiAndScriptsNeed) {
  const std::vector<std::string> kept = {
      // Emoji with their presentation selectors, keycaps, ZWJ sequences, flags.
      "\u2764\uFE0F \u263A\uFE0E \u00A9\uFE0F",
      "#\uFE0F\u20E3 1\uFE0F\u20E3 *\uFE0F\u20E3",
      "\U0001F469\u200D\U0001F4BB \U0001F468\u200D\U0001F469\u200D\U0001F467",
      "\U0001F441\uFE0F\u200D\U0001F5E8\uFE0F \U0001F3F3\uFE0F\u200D\U0001F308",
      "\u2764\uFE0F\u200D\U0001F525 \U0001F44D\U0001F3FD",
      "\U0001F1EF\U0001F1F5 \U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073"
      "\U000E007F",
      // Scripts that join with ZWJ and ZWNJ: a Devanagari half form, Malayalam, Persian.
      "\u0915\u094D\u200D\u0937 \u0915\u094D\u200C\u0937",
      "\u0D28\u0D4D\u200D \u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
      // Hangul syllables and conjoining jamo.
      "\uD55C\uAD6D\uC5B4 \u1112\u1161\u11AB",
      // Standardized and ideographic variants: a slashed zero, a mathematical symbol, CJK, a
      // Myanmar letter, Mongolian.
      "0\uFE00 \u2269\uFE00 \u8FBB\U000E0100 \u4008\uFE00 \u1000\uFE00 \u1820\u180B",
  };
  for (const std::string& input : kept) {
    EXPECT_EQ(text::escape_for_line(input), input) << input;
    EXPECT_EQ(text::excerpt_for_line(input), input) << input;
  }
}

// A text of many lines keeps its line feeds (a CR LF pair as one) and tabs, and escapes the rest
// as a line does.
TEST(EscapeForLines, KeepsLineBreaksAndTabsOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"one\ntwo\r\nthree\n\n", "one\ntwo\nthree\n\n"},
      {"a\tb\t\tc", "a\tb\t\tc"},
      {"over\rwrite\r", "over\\rwrite\\r"},
      {"\r\r\n", "\\r\n"},
      {"\u202Eevil\x1b[31m\nred\x07", "\\u{202e}evil\\u{1b}[31m\nred\\u{7}"},
      {"a\u2028b\u2029c\u0085", "a\\u{2028}b\\u{2029}c\\u{85}"},
      {"sn\u200Bap6\n\U0001F469\u200D\U0001F4BB", "sn\\u{200b}ap6\n\U0001F469\u200D\U0001F4BB"},
      {"x\x9b\n", "x\uFFFD\n"},
  };
  for (const auto& [input, shown] : cases) {
    EXPECT_EQ(text::escape_for_lines(input), shown) << input;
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

// An error's quote is the start of the value's line, whatever the value joins: a joiner or a
// flag's tags keep their neighbours, and a cut falls between what is shown.
TEST(ExcerptForLine, QuotesAsTheLineShowsTheValue) {
  const std::string coder = "\U0001F469\u200D\U0001F4BB";
  EXPECT_EQ(text::excerpt_for_line(coder), coder);
  EXPECT_EQ(text::excerpt_for_line("no " + coder + " at \x1b"), "no " + coder + " at \\u{1b}");
  std::string many;
  for (int i = 0; i < 100; ++i)
    many += coder + "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F" +
            "\u2764\uFE0F ";
  const std::string line = text::escape_for_line(many);
  EXPECT_EQ(line, many);
  const std::string quoted = text::excerpt_for_line(many);
  ASSERT_TRUE(quoted.ends_with("\u2026"));
  const std::string shown = quoted.substr(0, quoted.size() - std::string("\u2026").size());
  EXPECT_TRUE(line.starts_with(shown));
  EXPECT_GT(shown.size(), 100u);
  EXPECT_EQ(shown.find("\\u{"), std::string::npos) << shown;
}

}  // namespace
}  // namespace wexl
