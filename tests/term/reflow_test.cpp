// Resizing re-wraps the primary screen and its history: lines that wrapped are joined again
// and cut at the new width, the cursor staying on its character.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>

#include "screen_text.h"

namespace wexl::term {
namespace {

using termtest::all_lines;
using termtest::TestTerm;

struct Size {
  uint16_t cols;
  uint16_t rows;
};

struct ResizeCase {
  const char* name;
  Size start;
  size_t scrollback;
  std::string input;
  std::vector<Size> sizes;
  std::string after;               // fed after the last resize
  std::vector<std::string> lines;  // history then screen, trailing empty lines left out
  size_t history;
  Point cursor;
};

std::vector<std::string> trimmed(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Feeds the input whole or in chunks of `chunk` bytes, resizes through the sizes and feeds
// `after`.
void run_case(const ResizeCase& c, size_t chunk) {
  const std::string where = fmt::format("{} (chunks of {})", c.name, chunk);
  TestTerm t(c.start.cols, c.start.rows, c.scrollback);
  for (size_t at = 0; at < c.input.size(); at += chunk) {
    t.feed(std::string_view(c.input).substr(at, chunk));
  }
  for (Size s : c.sizes) t.term.resize(s.cols, s.rows);
  t.feed(c.after);
  EXPECT_EQ(trimmed(all_lines(t.term)), c.lines) << where;
  EXPECT_EQ(t.term.history_size(), c.history) << where;
  EXPECT_EQ(t.term.cursor(), c.cursor) << where;
}

const std::string k80 = std::string(80, 'a');

// clang-format off
const ResizeCase kResizeCases[] = {
    {"a wrapped line wraps again narrower", {10, 4}, 100, "0123456789ABCDE", {{5, 4}}, "",
     {"01234", "56789", "ABCDE"}, 0, {2, 4}},
    {"the cursor after a full last row wraps with the next character", {10, 4}, 100,
     "0123456789ABCDE", {{5, 4}}, "F",
     {"01234", "56789", "ABCDE", "F"}, 0, {3, 1}},
    {"wrapped rows join wider", {5, 4}, 100, "0123456789ABCDE", {{10, 4}}, "",
     {"0123456789", "ABCDE"}, 0, {1, 5}},
    {"an 80-character line survives 80, 40, 80", {80, 24}, 100, k80 + "\r\n$ ",
     {{40, 24}, {80, 24}}, "",
     {k80, "$"}, 0, {1, 2}},
    {"an 80-character line at 40 columns", {80, 24}, 100, k80 + "\r\n$ ", {{40, 24}}, "",
     {k80.substr(40), k80.substr(40), "$"}, 0, {2, 2}},
    {"a wide character that did not fit joins its line again", {10, 3}, 100,
     "abcdefghi\xe4\xb8\xad", {{12, 3}}, "",
     {"abcdefghi\xe4\xb8\xad"}, 0, {0, 11}},
    {"a wide character at the new edge goes whole to the next row", {12, 3}, 100,
     "abcdefgh\xe4\xb8\xadij", {{9, 3}}, "",
     {"abcdefgh", "\xe4\xb8\xadij"}, 0, {1, 4}},
    {"a wide character at the edge and back, the wrap still pending", {12, 3}, 100,
     "abcdefgh\xe4\xb8\xadij", {{9, 3}, {12, 3}}, "k",
     {"abcdefgh\xe4\xb8\xadij", "k"}, 0, {1, 1}},
    {"the cursor stays on its character", {10, 4}, 100, "0123456789ABCDE\x1b[4D", {{5, 4}},
     "x",
     {"01234", "56789", "AxCDE"}, 0, {2, 2}},
    {"a pending wrap stays pending narrower", {10, 3}, 100, "0123456789", {{5, 3}}, "X",
     {"01234", "56789", "X"}, 0, {2, 1}},
    {"a pending wrap wider is the end of the line", {10, 3}, 100, "0123456789", {{20, 3}}, "X",
     {"0123456789X"}, 0, {0, 11}},
    {"without autowrap the cursor keeps its character", {10, 3}, 100, "\x1b[?7l0123456789",
     {{5, 3}}, "X",
     {"01234", "5678X"}, 0, {1, 4}},
    {"hard line ends are kept", {10, 4}, 100, "0123456789\r\nabc", {{5, 4}, {20, 4}}, "",
     {"0123456789", "abc"}, 0, {1, 3}},
    {"erasing the end of a row ends its line", {10, 4}, 100,
     "0123456789AB\x1b[1;5H\x1b[K\x1b[2;3H", {{20, 4}}, "",
     {"0123", "AB"}, 0, {1, 2}},
    {"overwriting a wrapped row keeps it joined", {10, 4}, 100,
     "0123456789AB\x1b[1;5Hx\x1b[2;3H", {{20, 4}}, "",
     {"0123x56789AB"}, 0, {0, 12}},
    {"history lines join wider", {10, 2}, 100, "0123456789AB\r\nx\r\ny", {{20, 2}}, "",
     {"0123456789AB", "x", "y"}, 1, {1, 1}},
    {"history lines wrap narrower", {10, 2}, 100, "0123456789AB\r\nx\r\ny", {{5, 2}}, "",
     {"01234", "56789", "AB", "x", "y"}, 3, {1, 1}},
    {"history is trimmed at its limit", {10, 2}, 2, "0123456789\r\nabcdefghij\r\nz",
     {{5, 2}}, "",
     {"56789", "abcde", "fghij", "z"}, 2, {1, 1}},
    {"blank rows below the cursor take the new rows", {10, 6}, 100,
     "top\r\n0123456789ABCDE\r\n$ ", {{5, 6}}, "",
     {"top", "01234", "56789", "ABCDE", "$"}, 0, {4, 2}},
    {"a cursor line pushed into the history goes to the top left", {10, 3}, 100,
     "\x1b[2H0123456789ABCDEFGHI\x1b[H", {{5, 3}}, "",
     {"", "01234", "56789", "ABCDE", "FGHI"}, 2, {0, 0}},
    {"rows and columns change together", {10, 4}, 100, "0123456789ABCDE", {{5, 3}}, "",
     {"01234", "56789", "ABCDE"}, 0, {2, 4}},
    {"the alternate screen is cut, the primary one re-wrapped under it", {10, 3}, 100,
     "0123456789AB\x1b[?1049h\x1b[Hvisible-text", {{5, 3}}, "\x1b[?1049l",
     {"01234", "56789", "AB"}, 0, {2, 2}},
};
// clang-format on

TEST(Reflow, ResizeCases) {
  for (const ResizeCase& c : kResizeCases) {
    for (size_t chunk : {size_t(1) << 20, size_t(1), size_t(2), size_t(3), size_t(5)}) {
      run_case(c, chunk);
    }
  }
}

// A user reading the history while the pane is resized keeps reading the same lines.
TEST(Reflow, AViewScrolledBackKeepsItsTopLine) {
  TestTerm t(10, 3);
  for (int i = 1; i <= 12; ++i) t.feed(fmt::format("L{:02}{}\r\n", i, std::string(i % 3 * 6, '.')));
  for (size_t offset = 1; offset <= t.term.history_size(); ++offset) {
    t.term.set_display_offset(offset);
    if (termtest::row_text(t.term, 0).starts_with("L05")) break;
  }
  ASSERT_TRUE(termtest::row_text(t.term, 0).starts_with("L05"));
  const Size sizes[] = {{5, 3}, {4, 5}, {10, 3}, {23, 2}, {10, 4}};
  for (Size s : sizes) {
    t.term.resize(s.cols, s.rows);
    EXPECT_TRUE(termtest::row_text(t.term, 0).starts_with("L05"))
        << s.cols << "x" << s.rows << ": " << termtest::row_text(t.term, 0);
    EXPECT_GT(t.term.display_offset(), 0u);
  }
}

// What a shell shows: prompts, commands and their output, lines of any length with wide and
// accented characters, ending at a prompt.
std::string shell_transcript(unsigned seed, int commands) {
  std::mt19937 rng(seed);
  const char* const fragments[] = {"a", "b", "z", " ",        "-",
                                   "/", "0", "9", "\xc3\xa9", "\xe4\xb8\xad"};
  auto text = [&](size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) out += fragments[rng() % std::size(fragments)];
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  std::string out;
  for (int c = 0; c < commands; ++c) {
    out += "$ " + text(rng() % 90) + "\r\n";
    const unsigned lines = rng() % 6;
    for (unsigned l = 0; l < lines; ++l) out += text(rng() % 250) + "\r\n";
  }
  return out + "$ ";
}

// A terminal resized after taking a shell's output shows what one made at the final size
// shows for the same output: the same history, screen and cursor, and the next characters
// land in the same places (a wrap pending at the edge included).
TEST(Reflow, SameAsPrintingAtTheFinalSize) {
  const std::vector<Size> chains[] = {
      {{60, 20}, {100, 30}},  // the shell whose screen differed from tmux on 26 rows
      {{40, 24}, {80, 24}},
      {{33, 10}, {17, 40}, {120, 24}},
      {{81, 24}, {79, 23}, {80, 25}},
      {{7, 3}, {80, 24}},
      {{2, 2}, {50, 12}},
  };
  for (int commands : {2, 6, 60}) {
    const std::string output = shell_transcript(unsigned(commands), commands);
    for (const auto& chain : chains) {
      for (size_t chunk : {size_t(1) << 20, size_t(1), size_t(4), size_t(7)}) {
        const std::string where = fmt::format("{} commands, chain to {}x{}, chunks of {}", commands,
                                              chain.back().cols, chain.back().rows, chunk);
        // History enough for every line at the narrowest width: none is trimmed on the way.
        TestTerm resized(80, 24, 100000);
        for (size_t at = 0; at < output.size(); at += chunk) {
          resized.feed(std::string_view(output).substr(at, chunk));
        }
        for (Size s : chain) resized.term.resize(s.cols, s.rows);
        TestTerm fresh(chain.back().cols, chain.back().rows, 100000);
        fresh.feed(output);
        ASSERT_EQ(resized.term.history_size(), fresh.term.history_size()) << where;
        ASSERT_EQ(resized.term.cursor(), fresh.term.cursor()) << where;
        ASSERT_EQ(all_lines(resized.term), all_lines(fresh.term)) << where;
        resized.feed("next\r\n$ ");
        fresh.feed("next\r\n$ ");
        ASSERT_EQ(all_lines(resized.term), all_lines(fresh.term)) << where;
        ASSERT_EQ(resized.term.cursor(), fresh.term.cursor()) << where;
      }
    }
  }
}

}  // namespace
}  // namespace wexl::term
