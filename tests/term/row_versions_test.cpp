// The versions by which a reader redraws only the rows of the view that changed: which input
// moves which rows' versions, and that reading moves none.
#include <gtest/gtest.h>

#include "screen_text.h"

namespace wexl::term {
namespace {

using termtest::TestTerm;

// The rows of the view whose version moved while `feed` was fed (and the view read).
std::vector<int> changed_rows(TestTerm& t, std::string_view feed) {
  std::vector<uint64_t> before;
  for (int r = 0; r < t.term.rows(); ++r) before.push_back(t.term.visible_row_version(r));
  t.feed(feed);
  for (int r = 0; r < t.term.rows(); ++r) (void)t.term.visible_row(r);
  std::vector<int> rows;
  for (int r = 0; r < t.term.rows(); ++r) {
    if (t.term.visible_row_version(r) != before[size_t(r)]) rows.push_back(r);
  }
  return rows;
}

TEST(RowVersions, OnlyTheRowsThatChangeMove) {
  struct Case {
    const char* name;
    std::string setup;
    std::string feed;
    std::vector<int> rows;
  };
  const std::vector<int> all{0, 1, 2, 3};
  const Case cases[] = {
      {"nothing, the view read", "ab", "", {}},
      {"a character", "ab", "c", {0}},
      {"a cursor move alone", "ab", "\x1b[3;1H", {}},
      {"a line feed inside the screen", "ab", "\r\nx", {1}},
      {"erasing one line", "a\r\nb\r\nc", "\x1b[2;1H\x1b[2K", {1}},
      {"a line feed at the bottom scrolls every row", "1\r\n2\r\n3\r\n4", "\r\n", all},
      {"the alternate screen", "ab", "\x1b[?1049h", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerm t(10, 4);
    t.feed(c.setup);
    EXPECT_EQ(changed_rows(t, c.feed), c.rows);
  }
}

TEST(RowVersions, MovingTheViewChangesEveryRowAndOutputBelowItNone) {
  TestTerm t(10, 4);
  for (int i = 0; i < 8; ++i) t.feed(std::to_string(i) + "\r\n");
  std::vector<uint64_t> before;
  for (int r = 0; r < 4; ++r) before.push_back(t.term.visible_row_version(r));
  t.term.scroll_display(2);
  for (int r = 0; r < 4; ++r) EXPECT_NE(t.term.visible_row_version(r), before[size_t(r)]) << r;
  // Scrolled back two lines, the last two rows of the view show the screen's top lines: a change
  // to its bottom line is out of view.
  before.clear();
  for (int r = 0; r < 4; ++r) before.push_back(t.term.visible_row_version(r));
  t.feed("x");
  for (int r = 0; r < 4; ++r) EXPECT_EQ(t.term.visible_row_version(r), before[size_t(r)]) << r;
}

}  // namespace
}  // namespace wexl::term
