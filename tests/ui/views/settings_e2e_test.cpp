// The settings modal in the real `wexl` window under a private X server: opened by the command
// line on its General tab, its theme and text-size buttons clicked where the card's fixed sizes
// put them, closed with Super+comma, and closed by the command line after the sidebar's cog
// opened it. The text size is read back from a shell (`tput cols`).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "support/process_util.h"
#include "support/window_harness.h"
#include "tests/ui/views/pixel_math.h"

namespace wexl::testing::settings_e2e {
namespace {

using ui::pixels::near;
using ui::pixels::over_black;


constexpr uint32_t kLightWord0 = 0xFFFFFF, kDarkWord0 = 0x12161F;
constexpr uint32_t kLightWord3 = 0xF1F3F8, kDarkWord3 = 0x171C26;
constexpr uint32_t kLightWord4 = 0xDCE1EB;
constexpr uint32_t kLightBackdropAlpha = 0x44, kDarkBackdropAlpha = 0x99;

// The General tab's card in the 1280 × 820 window: 640 wide and centred; from its top, a 1 px
// border, the 40 px header, the 43 px tab bar (8 + 26 + 8 and its border) and the tab's 16 px
// padding. Each section is a heading of 12 px text (line height 12 × 1.618), 6 px of gap and a
// control of 28 px inside a 1 px border; 16 px between the sections and below the last.
constexpr float kHeading = 12 * 1.618f;
constexpr float kSection = kHeading + 6 + 30;
constexpr float kCardHeight = 1 + 40 + 43 + 16 + kSection + 16 + kSection + 16 + 1;
constexpr float kCardTop = (820 - kCardHeight) / 2;
constexpr int kModeY = int(kCardTop + 1 + 40 + 43 + 16 + kHeading + 6 + 1 + 14);
constexpr int kZoomY = int(kModeY + kSection + 16);
// The controls span the card's 640 px less its borders, the tab's padding and their own borders:
// 604 px from x 338. The three modes share it; "+" is the last 36 px.
constexpr int kLightX = 338 + 604 / 2, kDarkX = 338 + 604 * 5 / 6;
constexpr int kZoomInX = 338 + 604 - 18;
// A point of the card's header between the title and the close button, and one of the backdrop
// over the pane area.
constexpr int kCardX = 700, kCardY = int(kCardTop) + 12;
constexpr int kBackdropX = 1200, kBackdropY = 780;
// The title bar's zoom indicator ends 8 px before the window's right edge, in a 22 px box
// centred in the 38 px bar; this is inside its right padding.
constexpr int kZoomBadgeX = 1280 - 8 - 5, kZoomBadgeY = 19;
// The sidebar's settings button: 26 px, 8 px from the left and 6 px from the bottom.
constexpr int kCogX = 8 + 13, kCogY = 820 - 6 - 13;

class SettingsEndToEnd : public XvfbSuite {
 protected:
  static nlohmann::json data(const WexlRun& run) {
    auto j = nlohmann::json::parse(run.out, nullptr, false);
    if (j.is_discarded() || !j.value("ok", false)) return nullptr;
    return j["data"]["value"];
  }

  // Opens the window and waits until its daemon has it subscribed.
  bool open_window() {
    auto found = w.open();
    if (!found) return false;
    win = *found;
    return true;
  }

  // Opens the window with one shell shown; the shell's id.
  std::string open_with_shell() {
    EXPECT_TRUE(open_window()) << w.log();
    if (win.empty()) return "";
    auto made = data(w.cli({"--json", "term", "new", "--cwd", w.home().string()}));
    EXPECT_TRUE(made.is_object());
    if (!made.is_object()) return "";
    std::string id = made["id"];
    EXPECT_TRUE(wait_until(
        [&] {
          return data(w.cli({"--json", "pane", "focus", id})) != nullptr;
        },
        kWindowWaitMs));
    return id;
  }

  // The shell's columns as `tput cols` prints them, once `done` accepts the number; the last
  // number read otherwise (0 when none).
  int shell_cols(const std::string& id, const std::function<bool(int)>& done) {
    int last = 0;
    wait_until(
        [&] {
          w.cli({"session", "write", id, "tput cols", "--enter"});
          for (int i = 0; i < 20; ++i) {
            auto out = data(w.cli({"--json", "read", id, "--tail", "400"}));
            if (!out.is_object()) continue;
            std::istringstream lines(out.value("text", std::string()));
            for (std::string line; std::getline(lines, line);) {
              if (!line.empty() && line.back() == '\r') line.pop_back();
              if (!line.empty() && line.size() <= 4 &&
                  line.find_first_not_of("0123456789") == std::string::npos) {
                last = std::stoi(line);
              }
            }
            if (last > 0 && done(last)) return true;
          }
          return false;
        },
        kWindowWaitMs);
    return last;
  }

  bool pixel_near(int x, int y, uint32_t want) {
    return wait_until(
        [&] {
          auto p = w.pixel(win, x, y);
          return p && near(*p, want);
        },
        30000);
  }
  uint32_t at(int x, int y) { return w.pixel(win, x, y).value_or(0); }

  WindowHarness w{*display};
  std::string win;
  ScopedEnv shell{"SHELL", "/bin/sh"};
};

TEST_F(SettingsEndToEnd, GeneralTabSwitchesThemeAndTextSizeAndSuperCommaCloses) {
  std::string id = open_with_shell();
  ASSERT_FALSE(id.empty());
  const int cols = shell_cols(id, [](int) { return true; });
  ASSERT_GT(cols, 0) << w.log();

  ASSERT_TRUE(data(w.cli({"--json", "pane", "settings", "--tab", "general"})) != nullptr);
  // The card over the dimmed window, in either theme.
  ASSERT_TRUE(wait_until(
      [&] {
        uint32_t card = at(kCardX, kCardY), backdrop = at(kBackdropX, kBackdropY);
        return (card == kLightWord3 &&
                near(backdrop, over_black(kLightWord0, kLightBackdropAlpha))) ||
               (card == kDarkWord3 && near(backdrop, over_black(kDarkWord0, kDarkBackdropAlpha)));
      },
      30000))
      << std::hex << at(kCardX, kCardY) << " " << at(kBackdropX, kBackdropY) << w.log();

  ASSERT_TRUE(w.click(win, kDarkX, kModeY));
  EXPECT_TRUE(pixel_near(kCardX, kCardY, kDarkWord3)) << std::hex << at(kCardX, kCardY);
  ASSERT_TRUE(w.click(win, kLightX, kModeY));
  EXPECT_TRUE(pixel_near(kCardX, kCardY, kLightWord3)) << std::hex << at(kCardX, kCardY);
  EXPECT_TRUE(pixel_near(kBackdropX, kBackdropY, over_black(kLightWord0, kLightBackdropAlpha)));

  // Larger text: the title bar shows the zoom, under the backdrop, and the shell gets fewer
  // columns.
  ASSERT_TRUE(w.click(win, kZoomInX, kZoomY));
  EXPECT_TRUE(pixel_near(kZoomBadgeX, kZoomBadgeY, over_black(kLightWord4, kLightBackdropAlpha)))
      << std::hex << at(kZoomBadgeX, kZoomBadgeY);
  EXPECT_LT(shell_cols(id, [&](int now) { return now < cols; }), cols);

  ASSERT_TRUE(w.key(win, "super+comma"));
  EXPECT_TRUE(pixel_near(kBackdropX, kBackdropY, kLightWord0))
      << std::hex << at(kBackdropX, kBackdropY);
}

TEST_F(SettingsEndToEnd, TheCommandLineClosesAModalTheCogOpened) {
  ASSERT_TRUE(open_window()) << w.log();
  uint32_t word0 = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        word0 = at(kBackdropX, kBackdropY);
        return word0 == kLightWord0 || word0 == kDarkWord0;
      },
      30000));
  const uint32_t alpha = word0 == kLightWord0 ? kLightBackdropAlpha : kDarkBackdropAlpha;

  ASSERT_TRUE(w.click(win, kCogX, kCogY));
  EXPECT_TRUE(pixel_near(kBackdropX, kBackdropY, over_black(word0, alpha)))
      << std::hex << at(kBackdropX, kBackdropY);
  ASSERT_TRUE(data(w.cli({"--json", "pane", "settings", "--close"})) != nullptr);
  EXPECT_TRUE(pixel_near(kBackdropX, kBackdropY, word0)) << std::hex << at(kBackdropX, kBackdropY);
}

}  // namespace
}  // namespace wexl::testing::settings_e2e
