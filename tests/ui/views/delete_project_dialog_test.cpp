// The delete-project confirmation: its texts, the home shortening of its path line (only whole
// components of this machine's home), Enter and the presses that confirm or drop it, and its
// colours over the dimmed window.

#include "ui/views/delete_project_dialog.h"

#include <gtest/gtest.h>

#include "support/process_util.h"
#include "tests/ui/views/frame_fixture.h"
#include "tests/ui/views/pixel_math.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui {
namespace {

using pixels::near;
using pixels::over_black;
using wexl::testing::ScopedEnv;

// Zero sessions drops the closing clause, one uses "session", seven the plural.
TEST(DeleteProjectText, DescriptionsByTheNumberOfSessions) {
  EXPECT_EQ(delete_project_description(0),
            "Removes this folder from your Projects sidebar. Files on disk are never modified.");
  EXPECT_EQ(delete_project_description(1),
            "Removes this folder from your Projects sidebar and closes its 1 open session. Files "
            "on disk are never modified.");
  EXPECT_EQ(delete_project_description(7),
            "Removes this folder from your Projects sidebar and closes its 7 open sessions. "
            "Files on disk are never modified.");
}

// Each case runs under SCOPED_TRACE so a failure names it.
TEST(DeleteProjectText, OnlyALocalPathUnderTheWholeHomeIsShortened) {
  const HostId local = local_host_id();
  const HostId remote = *HostId::parse("hst_box");
  struct Case {
    const char* name;
    std::optional<std::string> home;
    std::string path;
    HostId host;
    std::string expected;
  };
  // Trailing slashes on home are ignored, "/home/alice" is no child of "/home/al", a root, empty,
  // unset or non-UTF-8 home leaves the path as given, and a remote host is never shortened even
  // when its text matches.
  const Case cases[] = {
      {"inside", "/home/al", "/home/al/x", local, "~/x"},
      {"the home itself", "/home/al", "/home/al", local, "~"},
      {"a longer name is no child", "/home/al", "/home/alice/x", local, "/home/alice/x"},
      {"home with a trailing slash", "/home/al/", "/home/al/x", local, "~/x"},
      {"home with two trailing slashes", "/home/al//", "/home/al/x", local, "~/x"},
      {"elsewhere", "/home/al", "/srv/x", local, "/srv/x"},
      {"remote path under the same text", "/home/al", "/home/al/x", remote, "/home/al/x"},
      {"root home never shortens", "/", "/etc", local, "/etc"},
      {"empty home", "", "/home/al", local, "/home/al"},
      {"unset home", std::nullopt, "/home/al", local, "/home/al"},
      {"home not UTF-8", std::string("/home/\xff"), "/home/\xff/x", local, "/home/\xff/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shorten_home_path(c.path, c.host, c.home), c.expected);
  }
}

// Shift still confirms, while control, alt and platform each block it; a key other than enter
// never confirms.
TEST(DeleteProjectText, EnterConfirmsWithShiftButNoOtherModifier) {
  EXPECT_TRUE(confirms_delete({.key = "enter"}));
  EXPECT_TRUE(confirms_delete({.key = "enter", .modifiers = {.shift = true}}));
  EXPECT_FALSE(confirms_delete({.key = "enter", .modifiers = {.control = true}}));
  EXPECT_FALSE(confirms_delete({.key = "enter", .modifiers = {.alt = true}}));
  EXPECT_FALSE(confirms_delete({.key = "enter", .modifiers = {.platform = true}}));
  EXPECT_FALSE(confirms_delete({.key = "space"}));
}

class DeleteDialogTest : public FrameTest {
 protected:
  // Session ids run ses_0, ses_1, … up to `sessions`; focus_pending asks the window to move focus
  // into the dialog, and take_actions drains what opening queued so a later call sees only what
  // the test causes.
  void open(std::string path = "/home/al/src/app", size_t sessions = 2,
            HostId host = local_host_id()) {
    act([&](WorkspaceView& w, auto&) {
      PendingProjectDelete d{.name = "app", .path = path, .host = host};
      for (size_t i = 0; i < sessions; ++i) {
        d.session_ids.push_back(sid(("ses_" + std::to_string(i)).c_str()));
      }
      w.overlays.open(d);
      w.focus_pending = true;
    });
    take_actions();
  }
  // True while the overlays still hold a PendingProjectDelete, that is, while the dialog is open.
  bool pending() const { return (v().overlays.get<PendingProjectDelete>() != nullptr); }
};

TEST_F(DeleteDialogTest, ShowsTheProjectAndItsShortenedPath) {
  // HOME is set only for this test, so the local /home/al/src/app shows as "~/src/app".
  ScopedEnv home("HOME", "/home/al");
  open();
  EXPECT_TRUE(window.is_focused(v().delete_confirm_focus));  // the pending focus goes here
  const Element* header = find(*window.root(), "confirm-delete-project-modal");
  ASSERT_TRUE(header);
  // The title is the second child of the header's first child, with the project name in quotes.
  EXPECT_EQ(header->children[0].children[1].content, "Remove \"app\"?");
  EXPECT_EQ(text_of("delete-project-description"), delete_project_description(2));
  EXPECT_EQ(text_of("delete-project-path"), "~/src/app");
  // Opening again shows the new pending delete: a longer name and a remote host each keep the full
  // path.
  open("/home/alice/x", 0);
  EXPECT_EQ(text_of("delete-project-path"), "/home/alice/x");
  open("/home/al/x", 0, *HostId::parse("hst_box"));
  EXPECT_EQ(text_of("delete-project-path"), "/home/al/x");
  EXPECT_EQ(bounds("confirm-delete-project-modal").width, 388);
}

TEST_F(DeleteDialogTest, EnterConfirmsOnlyWithoutCtrlAltOrCmd) {
  struct Case {
    Modifiers m;
    bool confirms;
  };
  // The dialog is opened afresh for each case because a confirm closes it; a handled enter always
  // queues exactly one DeleteProject.
  for (const Case& c : {Case{{}, true},
                        {{.shift = true}, true},
                        {{.control = true}, false},
                        {{.alt = true}, false},
                        {{.platform = true}, false}}) {
    open();
    bool handled = key("enter", c.m);
    auto acts = take_actions();
    EXPECT_EQ(handled, c.confirms);
    EXPECT_EQ(!acts.empty() && acts[0].op == WindowOp::DeleteProject, c.confirms);
    if (c.confirms) {
      EXPECT_EQ(acts.size(), 1u);
    }
  }
}

TEST_F(DeleteDialogTest, CancelAndTheBackdropDropItRemoveDeletes) {
  open();
  press("btn-cancel-delete-project");
  EXPECT_FALSE(pending());
  EXPECT_TRUE(window.is_focused(v().focus_handle));

  open();
  // A left press at (20, 400) lies on the backdrop, outside the card, and closes the dialog like
  // Cancel.
  window.mouse_down(MouseEvent{.position = {20, 400}});  // the backdrop, outside the card
  EXPECT_FALSE(pending());

  open();
  // Only the confirm button queues an action, and just one.
  press("btn-confirm-delete-project");
  auto acts = take_actions();
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(acts[0].op, WindowOp::DeleteProject);
}

TEST_F(DeleteDialogTest, PressesInsideTheCardOrWithTheRightButtonChangeNothing) {
  open();
  // The left press lands inside the card at (6, 6); right-button presses anywhere, on buttons or
  // the backdrop, leave the dialog open and queue nothing.
  press("confirm-delete-project-modal", MouseButton::Left, {}, 6, 6);
  press("confirm-delete-project-modal", MouseButton::Right, {}, 6, 6);
  press("btn-confirm-delete-project", MouseButton::Right);
  press("btn-cancel-delete-project", MouseButton::Right);
  window.mouse_down(MouseEvent{.button = MouseButton::Right, .position = {20, 400}});
  EXPECT_TRUE(pending());
  EXPECT_TRUE(take_actions().empty());
}

TEST_F(DeleteDialogTest, TheBackdropDimsTheWindowAndRemoveFollowsTheTheme) {
  window.set_appearance(Appearance::Light);
  open();
  Rect area = bounds("pane-area");
  // Sampled 10 px inside the pane area's lower-left corner, well outside the card; near allows one
  // step per channel for the blend's rounding.
  uint32_t dimmed = pixel(area.x + 10, area.bottom() - 10);
  // The backdrop is black at alpha 0x44 over the light theme and 0x99 over the dark.
  EXPECT_TRUE(near(dimmed, over_black(light_theme().words[0], 0x44))) << std::hex << dimmed;
  Rect remove = bounds("btn-confirm-delete-project");
  // The Remove button's fill, 6 px in from its left edge at mid-height.
  EXPECT_EQ(pixel(remove.x + 6, remove.y + remove.height / 2), 0xFEF2F2u);
  // Switching appearance with the dialog open repaints both the button and the backdrop without
  // reopening it.
  window.set_appearance(Appearance::Dark);
  EXPECT_EQ(pixel(remove.x + 6, remove.y + remove.height / 2), 0x2B1418u);
  EXPECT_TRUE(
      near(pixel(area.x + 10, area.bottom() - 10), over_black(dark_theme().words[0], 0x99)));
}

}  // namespace
}  // namespace wexl::ui
