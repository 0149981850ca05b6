// The visible screen as styled runs: colours through the theme, the cursor block, inverse, bold,
// wide characters and the merging of neighbours.

#include "ui/pane/pane_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/pane/pane_fixture.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui::panetest {
namespace {

class PaneRows : public PaneFixture {
 protected:
  PaneRows() : PaneFixture({.theme = dark_theme(), .cols = 10, .rows = 3}) {}

  PaneScreen read(bool focused = true, size_t rows = 3) {
    return read_pane_screen(*view().terminal(), view().theme, focused, rows);
  }
  Rgba word(int n) const { return rgb(view().theme.words[size_t(n)]); }
  // Runs of a row as "text|fg|bg|bold" with colours as hex, bg "-" when the run has none.
  std::string runs(const std::vector<StyledRun>& row) const {
    std::string out;
    for (const StyledRun& r : row) {
      if (!out.empty()) out += " / ";
      auto hex = [](Rgba c) {
        char buf[8];
        snprintf(buf, sizeof buf, "%06X", to_argb32(c) & 0xFFFFFF);
        return std::string(buf);
      };
      out += r.text + "|" + hex(r.fg) + "|" + (r.bg ? hex(*r.bg) : "-") + (r.bold ? "|b" : "");
    }
    return out;
  }
};

TEST_F(PaneRows, ColoursMergingAndTheFocusedCursor) {
  push("ab\x1b[31mcd\x1b[1mef\x1b[0;41mg\x1b[0m", 0);
  PaneScreen s = read();
  ASSERT_EQ(s.rows.size(), 3u);
  // fg word 8 of the dark set is E8EDF4; red F85149; the cursor: word 0 on word 16.
  EXPECT_EQ(runs(s.rows[0]),
            "ab|E8EDF4|- / cd|F85149|- / ef|F85149|-|b / g|E8EDF4|F85149 / "
            " |12161F|E8EDF4 /   |E8EDF4|-");
  EXPECT_EQ(runs(s.rows[1]), "          |E8EDF4|-");
  EXPECT_EQ(s.display_offset, 0u);
}

TEST_F(PaneRows, AnotherPanesCursorAndTheCursorsAbsence) {
  push("x", 0);
  EXPECT_EQ(runs(read(false).rows[0]),
            "x|E8EDF4|- / "
            " |939DA8|2D364A /         |E8EDF4|-");
  push("\x1b[?25l", 0);  // hidden
  EXPECT_EQ(runs(read().rows[0]), "x         |E8EDF4|-");
}

TEST_F(PaneRows, InverseSwapsAndABackgroundEqualToWordZeroIsNone) {
  // 12161F is word 0 of the dark set: named or direct, it paints nothing of its own.
  push("\x1b[7mi\x1b[0m\x1b[48;2;18;22;31mw\x1b[48;2;18;22;32mv\x1b[0m\r\n", 0);
  EXPECT_EQ(runs(read().rows[0]),
            "i|12161F|E8EDF4 / w|E8EDF4|- / v|E8EDF4|121620 /        |E8EDF4|-");
}

TEST_F(PaneRows, AWideCharacterIsOneCharacterForTwoCellsAndTheCursorCoversIt) {
  push(
      "\xe4\xb8\xad"
      "a",
      0);  // 中a, the cursor after it
  EXPECT_EQ(runs(read().rows[0]),
            "\xe4\xb8\xad"
            "a|E8EDF4|- /  |12161F|E8EDF4 /       |E8EDF4|-");
  // On the right half of the wide character the cursor moves to its left half.
  push("\x1b[1;2H", 0);
  EXPECT_EQ(runs(read().rows[0]), "\xe4\xb8\xad|12161F|E8EDF4 / a       |E8EDF4|-");
}

TEST_F(PaneRows, ExactlyTheRowsAskedForAndNoCursorWhileScrolledBack) {
  push("1\r\n2\r\n3\r\n4\r\n5", 0);
  EXPECT_EQ(read(true, 5).rows.size(), 5u);
  EXPECT_EQ(runs(read(true, 5).rows[4]), " |E8EDF4|-");
  EXPECT_EQ(read(true, 2).rows.size(), 2u);

  view().terminal()->with([](term::Terminal& t) { t.set_display_offset(2); });
  PaneScreen s = read();
  EXPECT_EQ(s.display_offset, 2u);
  EXPECT_EQ(runs(s.rows[0]), "1         |E8EDF4|-");
  EXPECT_EQ(runs(s.rows[2]), "3         |E8EDF4|-");
}

TEST_F(PaneRows, LightThemeUsesTheLightPaletteAndWords) {
  pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.theme = light_theme(); });
  push("\x1b[41m \x1b[0m", 0);
  EXPECT_EQ(runs(read().rows[0]), " |181B20|CF222E /  |FFFFFF|181B20 /         |181B20|-");
}

}  // namespace
}  // namespace wexl::ui::panetest
