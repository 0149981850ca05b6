// The folder picker of the real `wexl` window under a private X server: Super+O and the empty
// sidebar's add-folder button show it over the dimmed window, Escape gives the keyboard back, a
// typed path opened with Super+Return becomes a folder of the daemon and the first recent folder,
// "Finder…" opens the system's folder dialog, and with the daemon stopped the filter still
// takes keys. Places are computed from the frame's fixed sizes: the 600 × 510 card centred in
// the window, its 42 px title row over the 34 px filter input.

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/window_harness.h"
#include "tests/ui/views/pixel_math.h"
#include "ui/app/window_file_formats.h"

namespace wexl::testing::picker_e2e {
namespace {

constexpr uint32_t kLightWord0 = 0xFFFFFF, kDarkWord0 = 0x12161F;
// The sidebar's add-folder button while there are no projects.
constexpr int kAddFolderX = 242, kAddFolderY = 96;

class PickerEndToEnd : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (HasFatalFailure()) return;
    w = std::make_unique<WindowHarness>(*display);
    ASSERT_TRUE(w->launch());
    auto found = w->find_window();
    ASSERT_TRUE(found) << w->log();
    win = *found;
    ASSERT_TRUE(wait_until([&] { return pane_word0().has_value(); }, kWindowWaitMs)) << w->log();
    word0 = *pane_word0();
    auto g = w->geometry(win);
    ASSERT_TRUE(g);
    card_x = (g->width - 600) / 2;
    card_y = (g->height - 510) / 2;
    below_card = {g->width / 2, g->height - 12};
    ASSERT_GT(below_card.second, card_y + 510);
  }

  std::optional<uint32_t> pane_word0() {
    auto p = w->pixel(win, 700, 700);
    if (p == kLightWord0 || p == kDarkWord0) return p;
    return std::nullopt;
  }
  // Whether the window below the card is dimmed by the picker's backdrop.
  bool dimmed() {
    uint32_t alpha = word0 == kLightWord0 ? 0x44 : 0x99;
    auto p = w->pixel(win, below_card.first, below_card.second);
    return p && ui::pixels::near(*p, ui::pixels::over_black(word0, alpha));
  }
  bool picker_shows() {
    return wait_until([&] { return dimmed(); }, kWindowWaitMs);
  }
  bool picker_gone() {
    return wait_until([&] { return w->pixel(win, below_card.first, below_card.second) == word0; },
                      kWindowWaitMs);
  }
  bool sidebar_shown() { return w->pixel(win, 100, 400) != word0; }

  // The pixels of the filter input's text band that are not its background: the placeholder
  // covers the middle of the band, a short typed filter does not.
  std::optional<int> ink_in_filter_middle() {
    auto shot = w->capture(win);
    if (!shot) return std::nullopt;
    int ink = 0;
    for (int y = card_y + 54; y < card_y + 66; ++y) {
      for (int x = card_x + 150; x < card_x + 380; ++x) ink += shot->at(x, y) != word0;
    }
    return ink;
  }

  // The folders of the daemon, as `folder ls` lists them.
  nlohmann::json folders() {
    WexlRun run = w->cli({"--json", "folder", "ls"});
    auto doc = nlohmann::json::parse(run.out, nullptr, false);
    if (doc.is_discarded() || !doc.value("ok", false)) return nlohmann::json::array();
    return doc["data"]["value"];
  }
  bool has_local_folder(const std::string& cwd) {
    for (const auto& f : folders()) {
      if (f.value("cwd", "") == cwd && f.value("target_id", "hst_local") == "hst_local") {
        return true;
      }
    }
    return false;
  }
  std::optional<ui::RecentFolderEntry> first_recent() {
    auto entries =
        ui::parse_recent_folders(ui::read_window_file(w->state().root() / "recent-folders.tsv"));
    if (entries.empty()) return std::nullopt;
    return entries.front();
  }

  std::unique_ptr<WindowHarness> w;
  std::string win;
  uint32_t word0 = 0;
  int card_x = 0, card_y = 0;
  std::pair<int, int> below_card;
};

TEST_F(PickerEndToEnd, SuperOAndTheAddFolderButtonShowItAndEscapeGivesTheKeyboardBack) {
  ASSERT_TRUE(sidebar_shown());
  ASSERT_TRUE(w->key(win, "super+o"));
  ASSERT_TRUE(picker_shows()) << std::hex
                              << w->pixel(win, below_card.first, below_card.second).value_or(0);
  ASSERT_TRUE(w->key(win, "Escape"));
  ASSERT_TRUE(picker_gone());
  ASSERT_TRUE(w->key(win, "super+b"));
  EXPECT_TRUE(wait_until([&] { return !sidebar_shown(); }, kWindowWaitMs));
  ASSERT_TRUE(w->key(win, "super+b"));
  ASSERT_TRUE(wait_until([&] { return sidebar_shown(); }, kWindowWaitMs));

  ASSERT_TRUE(w->click(win, kAddFolderX, kAddFolderY));
  ASSERT_TRUE(picker_shows());
  ASSERT_TRUE(w->key(win, "Escape"));
  ASSERT_TRUE(picker_gone());
  ASSERT_TRUE(w->key(win, "super+b"));
  EXPECT_TRUE(wait_until([&] { return !sidebar_shown(); }, kWindowWaitMs));
}

TEST_F(PickerEndToEnd, ATypedPathOpenedWithSuperReturnBecomesAFolderAndTheFirstRecent) {
  TempDir project;
  const std::string path = project.path().string();
  ASSERT_TRUE(w->key(win, "super+o"));
  ASSERT_TRUE(picker_shows());
  ASSERT_TRUE(w->type(win, path));
  ASSERT_TRUE(w->key(win, "super+Return"));
  ASSERT_TRUE(picker_gone());
  EXPECT_TRUE(wait_until([&] { return has_local_folder(path); }, kWindowWaitMs))
      << folders().dump();
  auto recent = first_recent();
  ASSERT_TRUE(recent);
  EXPECT_EQ(*recent, (ui::RecentFolderEntry{local_host_id(), path}));
}

TEST_F(PickerEndToEnd, FinderShowsTheSystemDialogAndOpensThePathTypedThere) {
  TempDir project;
  const std::string path = project.path().string();
  ASSERT_TRUE(w->key(win, "super+o"));
  ASSERT_TRUE(picker_shows());
  // "Finder…" is the button left of the close button at the right end of the title row.
  ASSERT_TRUE(w->click(win, card_x + 600 - 16 - 26 - 6 - 20, card_y + 22));
  auto dialog = w->find_window_named("Add Project Folder", kWindowWaitMs);
  ASSERT_TRUE(dialog) << w->log();
  EXPECT_TRUE(picker_gone());
  ASSERT_TRUE(w->type(*dialog, path));
  ASSERT_TRUE(w->key(*dialog, "Return"));
  EXPECT_TRUE(wait_until([&] { return has_local_folder(path); }, kWindowWaitMs))
      << folders().dump();
  EXPECT_TRUE(wait_until(
      [&] {
        return first_recent() == ui::RecentFolderEntry{local_host_id(), path};
      },
      kWindowWaitMs));
}

// Nothing the picker does for a key waits for the daemon.
TEST_F(PickerEndToEnd, WithTheDaemonStoppedTheFilterRepaintsAndEscapeCloses) {
  ASSERT_TRUE(wait_until([&] { return w->live_daemon_pid().has_value(); }, kWindowWaitMs))
      << w->log();
  pid_t daemon = *w->live_daemon_pid();
  ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
  bool shown = w->key(win, "super+o") && picker_shows();
  bool placeholder = shown && wait_until([&] { return ink_in_filter_middle() > 0; }, kWindowWaitMs);
  bool typed = placeholder && w->type(win, "zz") &&
               wait_until([&] { return ink_in_filter_middle() == 0; }, kWindowWaitMs);
  bool closed = typed && w->key(win, "Escape") && picker_gone();
  ::kill(daemon, SIGCONT);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(placeholder);
  EXPECT_TRUE(typed);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace wexl::testing::picker_e2e
