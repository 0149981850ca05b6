// The real window under a private X server with ten shell tabs, more than the strip can show:
// focusing the last one from the command line and then ⌃Tab all the way round always leaves the
// active tab wholly inside the strip. Screenshots are read along the title bar: the active tab
// is the one run of word 0 there (inactive tabs and the bar are word 3, tab borders word 7),
// and the strip ends 6 px left of the new-session button.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/process_util.h"
#include "support/window_harness.h"

namespace wexl::testing {
namespace {

constexpr int kStripLeft = 264;  // right of the sidebar
constexpr int kTabWidth = 124;   // the least tab width, which a short title keeps

struct Words {
  uint32_t bar, tab, border, button;  // theme words 3, 0, 7, 5
};
constexpr Words kLight{0xF1F3F8, 0xFFFFFF, 0xD6DCE8, 0xD4DBE7};
constexpr Words kDark{0x171C26, 0x12161F, 0x232A38, 0x252C3C};

// Where the active tab is drawn in one screenshot.
struct ActiveTab {
  int left = 0, right = 0;  // its word-0 run, right exclusive: the right border follows
  int strip_right = 0;
};

class TabStripEndToEnd : public XvfbSuite {
 protected:
  static nlohmann::json data(const WexlRun& run) {
    auto j = nlohmann::json::parse(run.out, nullptr, false);
    if (j.is_discarded() || !j.value("ok", false)) return nullptr;
    return j["data"]["value"];
  }

  // The active tab found along the top of the title bar, when exactly one whole tab is drawn
  // in word 0 with its border after it, all before the strip's end.
  static std::optional<ActiveTab> active_tab(const WindowShot& shot) {
    const uint32_t corner = shot.at(shot.width - 1, 19);
    const Words& w = corner == kDark.bar ? kDark : kLight;
    if (corner != w.bar) return std::nullopt;
    // The new-session button: the first word-5 pixel left of the empty right zone.
    int x = shot.width - 1;
    while (x > kStripLeft && shot.at(x, 19) == w.bar) --x;
    if (shot.at(x, 19) != w.button) return std::nullopt;
    ActiveTab found;
    found.strip_right = x - 25 - 6;
    std::vector<ActiveTab> runs;
    for (int i = kStripLeft; i < found.strip_right; ++i) {
      if (shot.at(i, 4) != w.tab) continue;
      int end = i;
      while (end < found.strip_right && shot.at(end, 4) == w.tab) ++end;
      runs.push_back({i, end, found.strip_right});
      i = end;
    }
    if (runs.size() != 1) return std::nullopt;
    found = runs[0];
    if (found.right - found.left != kTabWidth - 1 || found.right >= found.strip_right ||
        shot.at(found.right, 4) != w.border) {
      return std::nullopt;
    }
    return found;
  }

  // The title bar's middle line, where the tabs' labels are.
  static std::vector<uint32_t> labels(const WindowShot& shot) {
    std::vector<uint32_t> line;
    for (int x = kStripLeft; x < shot.width; ++x) line.push_back(shot.at(x, 19));
    return line;
  }

  ScopedEnv shell{"SHELL", "/bin/sh"};
};

TEST_F(TabStripEndToEnd, TheActiveTabStaysInsideTheStripAsCtrlTabGoesRound) {
  WindowHarness w(*display);
  ASSERT_TRUE(w.launch());
  auto window = w.find_window();
  ASSERT_TRUE(window) << w.log();
  ASSERT_TRUE(wait_until(
      [&] {
        return data(w.cli({"--json", "pane", "settings", "--close"})) != nullptr;
      },
      kWindowWaitMs))
      << w.log();

  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) {
    auto made = data(w.cli(
        {"--json", "term", "new", "--cwd", w.home().string(), "--title", "t" + std::to_string(i)}));
    ASSERT_TRUE(made.is_object()) << i;
    ids.push_back(made["id"]);
  }
  // The tenth tab starts past the strip's end; focusing its session shows it.
  ASSERT_TRUE(wait_until(
      [&] {
        return data(w.cli({"--json", "pane", "focus", ids.back()})) != nullptr;
      },
      kWindowWaitMs));
  std::optional<WindowShot> shot;
  std::optional<ActiveTab> active;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = w.capture(*window);
        active = shot ? active_tab(*shot) : std::nullopt;
        return active && active->left > kStripLeft + 6 * kTabWidth;
      },
      kWindowWaitMs))
      << w.log();

  // Round once and a step further: 0, 1, …, 9, 0. Each key changes the labels drawn along the
  // bar (the active tab moves, or the strip scrolls); the frame that shows it has the new
  // active tab inside the strip.
  for (int step = 0; step < 11; ++step) {
    SCOPED_TRACE(step);
    std::vector<uint32_t> before = labels(*shot);
    ASSERT_TRUE(w.key(*window, "ctrl+Tab"));
    // One shot answers both (a shot costs seconds on a loaded machine).
    ASSERT_TRUE(wait_until(
        [&] {
          shot = w.capture(*window);
          return shot && labels(*shot) != before && active_tab(*shot).has_value();
        },
        kWindowWaitMs));
    if (step == 0) {
      EXPECT_EQ(active_tab(*shot)->left, kStripLeft);  // the first tab again
    }
  }
}

}  // namespace
}  // namespace wexl::testing
