// A pane rebuilt from a tail shows what a terminal that saw the whole stream live shows: its
// screen, cursor and scrollback, for recorded shell sessions (a shell, top, vim and less each
// quit, a 200-line loop) written at one size, however the stream is split between the tail and
// the output held while it was fetched. A tail cut out of a longer stream starts at its first
// line boundary.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"
#include "ui/pane/pane_fixture.h"

namespace wexl::ui::panetest {
namespace {

namespace fs = std::filesystem;

struct Recording {
  std::string bytes;
  uint16_t cols = 0;
  uint16_t rows = 0;
};

Recording recording(const std::string& name) {
  const fs::path dir = WEXL_PANE_FIXTURES;
  Recording r;
  r.bytes = wexl::testing::read_file(dir / (name + ".bin"));
  std::istringstream(wexl::testing::read_file(dir / (name + ".size"))) >> r.cols >> r.rows;
  return r;
}

// What the tests compare: every line (history, then screen), the cursor, the view's offset and
// whether the alternate screen is shown.
struct Picture {
  std::vector<std::string> lines;
  term::Point cursor;
  bool alt_screen = false;
  friend bool operator==(const Picture&, const Picture&) = default;
};

Picture picture(const term::Terminal& t) {
  return {term::termtest::all_lines(t), t.cursor(), t.modes().has(term::Mode::alt_screen)};
}

std::ostream& operator<<(std::ostream& out, const Picture& p) {
  out << fmt::format("cursor {},{}{}\n", p.cursor.line, p.cursor.col, p.alt_screen ? " alt" : "");
  for (const auto& l : p.lines) out << "|" << l << "\n";
  return out;
}

Picture live_picture(const Recording& r, std::string_view bytes) {
  term::termtest::TestTerm live{r.cols, r.rows};
  // Fed in small pieces, as a pseudo-terminal hands output over.
  for (size_t at = 0; at < bytes.size(); at += 97) live.feed(bytes.substr(at, 97));
  return picture(live.term);
}

class PaneRebuild : public PaneFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  // A pane at the recording's size, resyncing, that holds `held` (cut into `chunk`-byte
  // pieces) and is then rebuilt from `tail` ending at `tail_end`.
  Picture rebuilt(const Recording& r, std::string_view tail, uint64_t tail_end,
                  std::string_view held, size_t chunk) {
    auto p = make_pane({.cols = r.cols, .rows = r.rows});
    bool again = p.update([&](TerminalPaneView& v, TerminalPaneView::Cx& cx) {
      v.resyncing = true;
      for (size_t at = 0; at < held.size(); at += chunk) {
        std::string_view piece = held.substr(at, chunk);
        v.push_bytes_at_offset(as_bytes(piece), tail_end + at + piece.size(), cx);
      }
      return v.reset_with_tail(as_bytes(tail), tail_end, cx);
    });
    EXPECT_FALSE(again);
    return p.read().terminal()->with([](const term::Terminal& t) { return picture(t); });
  }
};

TEST_P(PaneRebuild, ATailHoldingTheWholeStreamRebuildsTheLiveScreen) {
  const Recording r = recording(GetParam());
  ASSERT_FALSE(r.bytes.empty());
  const std::string_view all = r.bytes;
  const Picture live = live_picture(r, all);
  // The whole stream in the tail, or a part of it and the rest held back meanwhile, in pieces
  // that cut escape sequences and characters anywhere.
  for (size_t split : {all.size(), all.size() / 2, all.size() / 3, size_t(1)}) {
    for (size_t chunk : {size_t(7), size_t(1000)}) {
      SCOPED_TRACE(fmt::format("tail of {} bytes, held in {}-byte pieces", split, chunk));
      EXPECT_EQ(rebuilt(r, all.substr(0, split), split, all.substr(split), chunk), live);
      if (split == all.size()) break;
    }
  }
  EXPECT_TRUE(io.queued.empty()) << "replayed queries were answered";
}

TEST_P(PaneRebuild, ACutTailStartsAtItsFirstLineBoundary) {
  const Recording r = recording(GetParam());
  const std::string_view all = r.bytes;
  // Cut at every byte of the first 300 (inside escape sequences and UTF-8 characters among
  // them), as if the daemon had kept only the newest bytes of a longer stream.
  for (size_t cut = 1; cut < std::min<size_t>(300, all.size()); ++cut) {
    const size_t boundary = all.find('\n', cut);
    const std::string_view from_boundary =
        boundary == std::string_view::npos ? std::string_view() : all.substr(boundary + 1);
    EXPECT_EQ(rebuilt(r, all.substr(cut), all.size(), {}, 1), live_picture(r, from_boundary))
        << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, PaneRebuild,
                         ::testing::Values("shell", "top", "vim", "less", "loop"));

}  // namespace
}  // namespace wexl::ui::panetest
