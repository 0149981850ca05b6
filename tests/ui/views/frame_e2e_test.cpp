// The frame of the real `wexl` window under a private X server: its colours, shortcuts sent as
// X key events, and a UI thread that keeps drawing while the daemon is stopped. The screenshots
// are sampled at places computed from the frame's fixed sizes: the 264 px sidebar and the 38 px
// title bar.

#include <gtest/gtest.h>
#include <signal.h>

#include "support/process_util.h"
#include "support/window_harness.h"

namespace wexl::testing {
namespace {

constexpr uint32_t kLightWord0 = 0xFFFFFF, kDarkWord0 = 0x12161F;
constexpr uint32_t kLightWord3 = 0xF1F3F8, kDarkWord3 = 0x171C26;

class FrameEndToEnd : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (HasFatalFailure()) return;
    w = std::make_unique<WindowHarness>(*display);
    ASSERT_TRUE(w->launch());
    auto found = w->find_window();
    ASSERT_TRUE(found) << w->log();
    win = *found;
    // The window is up once its pane area is drawn in word 0 of either theme.
    ASSERT_TRUE(wait_until([&] { return pane_word0().has_value(); }, 30000)) << w->log();
  }

  // The pane area's colour when it is word 0 of a theme.
  std::optional<uint32_t> pane_word0() {
    auto p = w->pixel(win, 700, 700);
    if (p == kLightWord0 || p == kDarkWord0) return p;
    return std::nullopt;
  }
  bool pixel_becomes(int x, int y, uint32_t want) {
    return wait_until([&] { return w->pixel(win, x, y) == want; }, 30000);
  }

  std::unique_ptr<WindowHarness> w;
  std::string win;
};

TEST_F(FrameEndToEnd, TheEmptyWindowShowsTheHintAreaUnderTheTitleBar) {
  uint32_t word0 = *pane_word0();
  uint32_t word3 = word0 == kLightWord0 ? kLightWord3 : kDarkWord3;
  EXPECT_TRUE(pixel_becomes(1200, 12, word3));
  EXPECT_TRUE(pixel_becomes(264 + 20, 38 + 20, word0));
}

TEST_F(FrameEndToEnd, SuperShiftLFlipsThePaneArea) {
  uint32_t first = *pane_word0();
  uint32_t other = first == kLightWord0 ? kDarkWord0 : kLightWord0;
  ASSERT_TRUE(w->key(win, "super+shift+l"));
  EXPECT_TRUE(pixel_becomes(700, 700, other)) << std::hex << *w->pixel(win, 700, 700);
  ASSERT_TRUE(w->key(win, "super+shift+l"));
  EXPECT_TRUE(pixel_becomes(700, 700, first));
}

// Nothing the frame does for a key waits for the daemon: with it stopped, ⌘B still hides the
// sidebar in the next screenshot.
TEST_F(FrameEndToEnd, SuperBHidesTheSidebarWhileTheDaemonIsStopped) {
  ASSERT_TRUE(wait_until([&] { return w->live_daemon_pid().has_value(); }, 30000)) << w->log();
  pid_t daemon = *w->live_daemon_pid();
  uint32_t word0 = *pane_word0();
  ASSERT_NE(w->pixel(win, 100, 400), word0);  // the sidebar
  ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
  bool ok = w->key(win, "super+b") && pixel_becomes(100, 400, word0);
  ::kill(daemon, SIGCONT);
  EXPECT_TRUE(ok) << std::hex << w->pixel(win, 100, 400).value_or(0);
}

}  // namespace
}  // namespace wexl::testing
