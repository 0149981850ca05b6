// Random sequences, controls, UTF-8 and resizes on small terminals: the model must keep its
// invariants (cursor on the screen, whole rows, whole wide characters) whatever it is fed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>

#include "screen_text.h"

namespace wexl::term {
namespace {

// Final bytes from which random_csi picks one to end each sequence.
const char* const kFinals = "@ABCDEFGHIJKLMPSTXZ`abcdefghlmnprstu";
// Prefixes put before the parameters. The empty entry appears three times, so most sequences carry
// no marker; '!', '$' and ' ' are intermediates that random_csi moves after the parameters.
const char* const kPrivate[] = {"", "", "", "?", ">", "!", "$", "?$", " "};
// clang-format off
const char* const kPieces[] = {
    "\r", "\n", "\b", "\t", "\x0e", "\x0f", "\x1b" "7", "\x1b" "8", "\x1b" "D", "\x1b" "E",
    "\x1b" "M", "\x1b" "H", "\x1b(0", "\x1b(B", "\x1b#8", "\x1b]0;t\x07", "\x1bP$q\x1b\\",
    "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "e\xcc\x81", "\xe4\xb8", "\xff", "abc", "xyz ",
    "\x1b[?1049h", "\x1b[?1049l", "\x1b[?47h", "\x1b[?1047l", "\x1b[4h", "\x1b[4l",
    "\x1b[?7l", "\x1b[?7h", "\x1b[?6h", "\x1b[?6l", "\x1b" "c",
};
// clang-format on

std::string random_csi(std::mt19937& rng) {
  std::string s = "\x1b[";
  s += kPrivate[rng() % std::size(kPrivate)];
  // Zero to three parameters.
  const int n = int(rng() % 4);
  for (int i = 0; i < n; ++i) {
    // One separator in five is a colon, exercising subparameters.
    if (i) s += rng() % 5 == 0 ? ":" : ";";
    // A pick of 0 gives a large number below 70000, 1 to 4 a small one below 12, and 5 leaves the
    // parameter empty.
    const unsigned pick = rng() % 6;
    if (pick == 0)
      s += std::to_string(rng() % 70000);
    else if (pick < 5)
      s += std::to_string(rng() % 12);
  }
  // Move the marker-free intermediates after the parameters.
  if (s.size() > 2 && (s[2] == '!' || s[2] == '$' || s[2] == ' ')) {
    // For example "\x1b[$" followed by "1;2" becomes "\x1b[1;2$" before the final byte is added.
    char inter = s[2];
    s.erase(2, 1);
    s += inter;
  }
  s += kFinals[rng() % std::strlen(kFinals)];
  return s;
}

// Uses ASSERT so the first broken invariant returns at once; the caller has to check
// HasFatalFailure. Every line from the oldest history line (-history_size) to the last screen row
// is checked for exactly cols cells. A row with wide_gap must be wrapped, each wide cell must be
// followed by a spacer, and each spacer must be preceded by a wide cell.
void check_invariants(const Terminal& t, const std::string& where) {
  ASSERT_GE(t.cursor().line, 0) << where;
  ASSERT_LT(t.cursor().line, t.rows()) << where;
  ASSERT_GE(t.cursor().col, 0) << where;
  ASSERT_LT(t.cursor().col, t.cols()) << where;
  ASSERT_LE(t.display_offset(), t.history_size()) << where;
  for (int l = -int(t.history_size()); l < t.rows(); ++l) {
    const Row row = t.line(l);
    const auto& cells = row.cells;
    ASSERT_EQ(cells.size(), t.cols()) << where << " line " << l;
    ASSERT_TRUE(row.wrapped || !row.wide_gap) << where << " line " << l;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (cells[c].wide()) {
        ASSERT_TRUE(c + 1 < cells.size() && cells[c + 1].wide_spacer())
            << where << " line " << l << " col " << c;
      }
      if (cells[c].wide_spacer()) {
        ASSERT_TRUE(c > 0 && cells[c - 1].wide()) << where << " line " << l << " col " << c;
      }
    }
  }
}

TEST(Robustness, RandomInputKeepsTheModelWhole) {
  const std::pair<uint16_t, uint16_t> sizes[] = {{1, 1}, {2, 1}, {3, 2}, {10, 4}, {80, 24}};
  for (auto [cols, rows] : sizes) {
    // The seed comes from the size, for example 10 x 4 gives 10004, so a failing run repeats
    // exactly.
    std::mt19937 rng(cols * 1000u + rows);
    termtest::TestTerm t(cols, rows, 50);
    for (int step = 0; step < 4000; ++step) {
      // Kinds 0–3 give a random CSI, 4–8 a fixed piece, and 9 a resize plus a display scroll with
      // no bytes.
      const unsigned kind = rng() % 10;
      std::string bytes;
      if (kind < 4) {
        bytes = random_csi(rng);
      } else if (kind < 9) {
        bytes = kPieces[rng() % std::size(kPieces)];
      } else {
        // New sizes run from 1 to 12 columns and 1 to 6 rows; the display scroll runs from -10 to
        // 9 lines.
        t.term.resize(uint16_t(1 + rng() % 12), uint16_t(1 + rng() % 6));
        t.term.scroll_display(long(rng() % 20) - 10);
      }
      // Cut the bytes at a random point to cross a chunk boundary.
      const size_t cut = bytes.empty() ? 0 : rng() % bytes.size();
      t.feed(bytes.substr(0, cut));
      t.feed(bytes.substr(cut));
      check_invariants(t.term, fmt::format("{}x{} step {} after {:?}", cols, rows, step, bytes));
      // An ASSERT inside check_invariants leaves only that helper, so the test stops here.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace wexl::term
