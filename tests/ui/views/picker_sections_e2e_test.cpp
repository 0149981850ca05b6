// The folder picker's sections in the real `wexl` window under a private X server: browsing a
// directory's folders by clicks (one click browses, the up button returns, a double click opens
// a repository, a row's "Open" opens it), starting a stopped command target from a failed
// listing, the SSH chip's host list and "Connect…", and forgetting a recent folder with its ×.
// Places follow from the picker's fixed sizes: the 600 × 510 card centred in the window, its
// 90 px header, the 47 px provider section (10 + 26 chips + 10 and a border), then the folder
// list's 8 px padding; in the list a "Recent" header of 18 px, rows of 30 px 2 px apart, 8 px
// between the sections; in the browser the 30 px path bar, then the body.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/window_harness.h"
#include "tests/ui/views/theme_by_background.h"
#include "tests/ui/views/pixel_math.h"
#include "ui/app/window_file_formats.h"
#include "ui/theme/theme_sets.h"

namespace wexl::testing::picker_sections_e2e {
namespace {

constexpr int kLimitMs = 60000;

class PickerSectionsEndToEnd : public XvfbSuite {
 protected:
  // Starts the window, with `recent` written as its recent folders first.
  void start(const std::vector<ui::RecentFolderEntry>& recent = {}) {
    w = std::make_unique<WindowHarness>(*display);
    if (!recent.empty()) {
      std::filesystem::create_directories(w->state().root());
      std::ofstream(w->state().root() / "recent-folders.tsv") << ui::format_recent_folders(recent);
    }
    ASSERT_TRUE(w->launch());
    auto found = w->find_window();
    ASSERT_TRUE(found) << w->log();
    win = *found;
    ASSERT_TRUE(wait_until([&] { return w->ui_subscribed(); }, kLimitMs)) << w->log();
    ASSERT_TRUE(wait_until(
        [&] {
          const ui::Theme* t = ui::theme_by_background(w->pixel(win, 700, 700));
          if (t) words = t->words;
          return t != nullptr;
        },
        kLimitMs));
    auto g = w->geometry(win);
    ASSERT_TRUE(g);
    card_x = (g->width - 600) / 2;
    card_y = (g->height - 510) / 2;
    bottom = g->height - 12;
  }

  bool picker_shows(bool shown = true) {
    return wait_until(
        [&] {
          auto p = w->pixel(win, card_x + 300, bottom);
          return p && (*p == words[0]) != shown;
        },
        kLimitMs);
  }
  void open_picker_at(const std::string& path) {
    ASSERT_TRUE(w->key(win, "super+o"));
    ASSERT_TRUE(picker_shows());
    ASSERT_TRUE(w->type(win, path));
    ASSERT_TRUE(w->key(win, "Return"));
  }

  // The top of the browser below `recent` recent rows, and of its row `i`.
  int browser_top(int recent) const {
    return card_y + 145 + bar + (recent > 0 ? 18 + 32 * recent + 8 : 0);
  }
  int dir_row_top(int recent, int i) const { return browser_top(recent) + 32 + 32 * i; }
  int recent_row_top(int i) const { return card_y + 145 + 18 + 2 + 32 * i; }
  int list_left() const { return card_x + 11; }
  int list_right() const { return card_x + 589; }

  // How many pixels of the band [x0, x1) × [y, y + h) have `colour`, from one screenshot.
  int count(int x0, int x1, int y, int h, uint32_t colour) {
    auto shot = w->capture(win);
    if (!shot) return -1;
    int n = 0;
    for (int yy = y; yy < y + h; ++yy) {
      for (int x = x0; x < x1; ++x) n += shot->at(x, yy) == colour;
    }
    return n;
  }
  // Pixels of the band that are not `background`.
  int ink(int x0, int x1, int y, int h, uint32_t background) {
    int plain = count(x0, x1, y, h, background);
    return plain < 0 ? -1 : (x1 - x0) * h - plain;
  }
  bool row_highlighted(int top) {
    auto p = w->pixel(win, list_left() + 4, top + 15);
    return p == words[6];
  }
  // The browser shows the rows of `a` (a folder) and `b` (a repository) and nothing below.
  bool shows_a_and_b(int recent) {
    int top0 = dir_row_top(recent, 0), top1 = dir_row_top(recent, 1);
    return w->pixel(win, list_left() + 4, top0 + 15) == words[recent ? 3 : 6] &&
           count(list_left(), list_right(), top1, 30, words[12]) > 20 &&
           count(list_left(), list_right(), top0, 30, words[12]) == 0 &&
           ink(list_left(), list_right(), dir_row_top(recent, 2), 30, words[3]) == 0;
  }

  nlohmann::json folders() {
    WexlRun run = w->cli({"--json", "folder", "ls"});
    auto doc = nlohmann::json::parse(run.out, nullptr, false);
    if (doc.is_discarded() || !doc.value("ok", false)) return nlohmann::json::array();
    return doc["data"]["value"];
  }
  bool has_folder(const std::string& cwd) {
    for (const auto& f : folders()) {
      if (f.value("cwd", "") == cwd) return true;
    }
    return false;
  }
  std::vector<ui::RecentFolderEntry> recent_file() {
    return ui::parse_recent_folders(ui::read_window_file(w->state().root() / "recent-folders.tsv"));
  }

  // The chips' inside spans along a line just under their top border: runs of word 0 or 6.
  std::vector<std::pair<int, int>> chip_spans() {
    std::vector<std::pair<int, int>> spans;
    auto shot = w->capture(win);
    if (!shot) return spans;
    const int y = card_y + 100 + 3;
    int start = -1;
    for (int x = card_x + 15; x < card_x + 586; ++x) {
      uint32_t p = shot->at(x, y);
      bool inside = p == words[0] || p == words[6];
      if (inside && start < 0) start = x;
      if (!inside && start >= 0) {
        if (x - start > 10) spans.emplace_back(start, x);
        start = -1;
      }
    }
    return spans;
  }
  bool click_chip(size_t i) {
    std::vector<std::pair<int, int>> spans;
    if (!wait_until([&] { return (spans = chip_spans()).size() > i; }, kLimitMs)) return false;
    return w->click(win, (spans[i].first + spans[i].second) / 2, card_y + 113);
  }

  std::unique_ptr<WindowHarness> w;
  std::string win;
  std::array<uint32_t, 18> words{};
  int card_x = 0, card_y = 0, bottom = 0;
  int bar = 0;  // 36 while the current-host bar (8 + 28) shows under the chips
};

TEST_F(PickerSectionsEndToEnd, ClicksBrowseOpenAndDoubleClickARepository) {
  TempDir r;
  std::filesystem::create_directories(r.path() / "a");
  std::filesystem::create_directories(r.path() / "b");
  ASSERT_TRUE(run_process({"git", "init", "-q", (r.path() / "b").string()}).exited_zero());
  std::ofstream(r.path() / "notes.txt") << "x";
  start();
  const std::string root = r.path().string();
  open_picker_at(root);
  ASSERT_TRUE(wait_until([&] { return shows_a_and_b(0); }, kLimitMs));

  // One click on `a` browses into it: nothing listed there.
  ASSERT_TRUE(w->click(win, card_x + 200, dir_row_top(0, 0) + 15));
  ASSERT_TRUE(wait_until(
      [&] {
        return !row_highlighted(dir_row_top(0, 0)) &&
               count(list_left(), list_right(), dir_row_top(0, 1), 30, words[12]) == 0;
      },
      kLimitMs));
  // The up button comes back.
  ASSERT_TRUE(w->click(win, card_x + 30, browser_top(0) + 15));
  ASSERT_TRUE(wait_until([&] { return shows_a_and_b(0); }, kLimitMs));

  // "Open" on `a` opens it without browsing into it.
  ASSERT_TRUE(w->click(win, card_x + 548, dir_row_top(0, 0) + 15));
  ASSERT_TRUE(picker_shows(false));
  EXPECT_TRUE(wait_until([&] { return has_folder(root + "/a"); }, kLimitMs)) << folders().dump();

  // A double click on the repository opens it; `a` is now a recent folder above the browser.
  open_picker_at(root);
  ASSERT_TRUE(wait_until([&] { return shows_a_and_b(1); }, kLimitMs));
  ASSERT_TRUE(w->click(win, card_x + 200, dir_row_top(1, 1) + 15, 1, 2));
  ASSERT_TRUE(picker_shows(false));
  EXPECT_TRUE(wait_until([&] { return has_folder(root + "/b"); }, kLimitMs)) << folders().dump();
}

TEST_F(PickerSectionsEndToEnd, HoveringARecentRowShowsItsRemoveButtonWhichForgetsIt) {
  TempDir r;
  const ui::RecentFolderEntry first{local_host_id(), (r.path() / "one").string()};
  const ui::RecentFolderEntry second{local_host_id(), (r.path() / "two").string()};
  start({first, second});
  ASSERT_TRUE(w->key(win, "super+o"));
  ASSERT_TRUE(picker_shows());
  const int x0 = list_right() - 10 - 20, y0 = recent_row_top(1) + 5;
  ASSERT_TRUE(w->hover(win, card_x + 300, card_y + 30));
  ASSERT_TRUE(wait_until([&] { return ink(x0, x0 + 20, y0, 20, words[3]) == 0; }, kLimitMs));
  ASSERT_TRUE(w->hover(win, card_x + 200, recent_row_top(1) + 15));
  ASSERT_TRUE(wait_until(
      [&] {
        return count(x0, x0 + 20, y0, 20, words[5]) > 0 && ink(x0, x0 + 20, y0, 20, words[5]) > 0;
      },
      kLimitMs));

  size_t folders_before = folders().size();
  ASSERT_TRUE(w->click(win, x0 + 10, y0 + 10));
  EXPECT_TRUE(wait_until([&] { return recent_file() == std::vector<ui::RecentFolderEntry>{first}; },
                         kLimitMs));
  EXPECT_TRUE(picker_shows());
  EXPECT_EQ(folders().size(), folders_before);
}

TEST_F(PickerSectionsEndToEnd, StartTargetStartsTheHostAndListsItOrShowsTheError) {
  struct Case {
    const char* name;
    bool start_works;
  };
  for (const Case c : {Case{"a start hook that works", true}, Case{"one that fails", false}}) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const std::string dir = t.path().string();
    start();
    std::filesystem::create_directories(w->home() / "project");
    const std::string provision =
        c.start_works ? "touch " + dir + "/up" : "sh -c 'touch " + dir + "/tried; exit 4'";
    WexlRun added = w->cli({"host", "add", "w6c", "--preset", "custom", "--exec-cmd",
                            "sh -c 'test -f " + dir + "/up || exit 3; exec sh -s'", "--attach-cmd",
                            "sh", "--provision-cmd", provision});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    ASSERT_TRUE(w->key(win, "super+o"));
    ASSERT_TRUE(picker_shows());
    // This Mac, then Custom: its one host at once, whose listing fails.
    ASSERT_TRUE(click_chip(1));
    bar = 36;
    const int body = browser_top(0) + 32;
    ASSERT_TRUE(wait_until(
        [&] {
          return count(list_left(), list_right() - 120, body, 40, words[15]) > 0 &&
                 count(list_right() - 120, list_right(), body, 40, words[12]) > 0;
        },
        kLimitMs));
    ASSERT_TRUE(w->click(win, list_right() - 10 - 40, body + 20));
    if (c.start_works) {
      EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(t.path() / "up"); }, kLimitMs));
      ASSERT_TRUE(w->hover(win, card_x + 300, card_y + 20));
      EXPECT_TRUE(wait_until([&] { return row_highlighted(dir_row_top(0, 0)); }, kLimitMs));
    } else {
      EXPECT_TRUE(
          wait_until([&] { return std::filesystem::exists(t.path() / "tried"); }, kLimitMs));
      EXPECT_TRUE(wait_until(
          [&] { return count(list_left(), list_right() - 120, body, 40, words[15]) > 0; },
          kLimitMs));
      EXPECT_FALSE(row_highlighted(dir_row_top(0, 0)));
      EXPECT_FALSE(std::filesystem::exists(t.path() / "up"));
    }
    w.reset();
  }
}

TEST_F(PickerSectionsEndToEnd, TwoSshTargetsListBothAndConnectOpensTheTargetsTab) {
  start();
  for (const char* alias : {"box-one", "box-two"}) {
    WexlRun added = w->cli({"host", "add", alias, "--preset", "ssh"});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
  }
  ASSERT_TRUE(w->key(win, "super+o"));
  ASSERT_TRUE(picker_shows());
  ASSERT_TRUE(click_chip(1));
  // The panel: 8 px under the chips, its rows 28 px inside a 1 px border and 6 px of padding,
  // each with its dot 10 px in.
  const int dot_x = card_x + 1 + 14 + 1 + 6 + 10 + 3;
  const int row0 = card_y + 100 + 26 + 8 + 1 + 6;
  ASSERT_TRUE(wait_until(
      [&] {
        auto a = w->pixel(win, dot_x, row0 + 14), b = w->pixel(win, dot_x, row0 + 30 + 14);
        return a && b && *a != words[6] && *a != words[0] && *b != words[0];
      },
      kLimitMs));
  EXPECT_EQ(w->pixel(win, dot_x - 6, row0 + 14), words[6]);   // the first is the keyboard's
  EXPECT_EQ(w->pixel(win, dot_x, row0 + 60 + 14), words[3]);  // and there are only two

  // "Connect…": the chip after the last provider's, 6 px on.
  std::vector<std::pair<int, int>> spans = chip_spans();
  ASSERT_EQ(spans.size(), 2u);
  ASSERT_TRUE(w->click(win, spans.back().second + 1 + 6 + 30, card_y + 113));
  // The settings' tab bar (word 2) with the active tab in word 6: the second, after one label.
  std::optional<WindowShot> shot;
  int bar = -1;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = w->capture(win);
        if (!shot) return false;
        for (int y = 100; y < 700; ++y) {
          if (shot->at(330, y) == words[2] && shot->at(330, y + 20) == words[2]) {
            bar = y;
            return true;
          }
        }
        return false;
      },
      kLimitMs));
  const int y = bar + 8 + 13;
  int active = 337;
  while (active < 960 && shot->at(active, y) != words[6]) ++active;
  ASSERT_LT(active, 960);
  // Before it, one label: ink in runs less than 10 px apart, the tab's own edge left out.
  int labels = 0, last_ink = -100;
  for (int x = 337; x < active - 3; ++x) {
    if (shot->at(x, y) == words[2]) continue;
    if (x - last_ink > 10) ++labels;
    last_ink = x;
  }
  EXPECT_EQ(labels, 1);
}

}  // namespace
}  // namespace wexl::testing::picker_sections_e2e
