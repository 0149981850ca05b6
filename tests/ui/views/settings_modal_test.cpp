// The settings modal's frame over the real root view: where the card sits and how high it is,
// the tab bar's labels, the status colours and the dimmed backdrop, and which presses and keys
// close it, switch tabs or still reach the window.

#include "ui/views/settings_modal.h"

#include <gtest/gtest.h>

#include "tests/ui/views/frame_fixture.h"
#include "tests/ui/views/layout_lookup.h"
#include "ui/theme/theme_sets.h"

namespace wexl::ui {
namespace {

// Only the platform modifier is set, so a key sent with kCmd carries no Shift or Control; the
// tests below use it as the command key of the shortcuts.
constexpr Modifiers kCmd{.platform = true};

// Each helper changes the WorkspaceView only inside act, which hands over the view and its
// context; bounds, text_of, pixel and shown then read the frame that follows.
class SettingsModalTest : public FrameTest {
 protected:
  // The tab is set before open_settings so the modal opens on it. take_actions then empties what
  // opening queued, so a later take_actions().empty() sees only what came after.
  void open(SettingsTab tab = SettingsTab::accounts) {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.settings.tab = tab;
      w.open_settings(window, cx);
    });
    take_actions();
  }
  // Open means the overlays hold a Settings entry; the tests check focus separately.
  bool is_open() const { return v().overlays.is_open(OverlayKind::Settings); }
  // Writes the status straight into the settings state; is_error picks which of the two status
  // colours checked below the text is drawn in.
  void set_status(std::string text, bool is_error) {
    act([&](WorkspaceView& w, auto&) { w.settings.status = SettingsStatus{text, is_error}; });
  }
  // Only the sizes matter: resize fills the snapshot's targets and shared variables with default
  // entries, and the tab labels count them.
  void set_counts(size_t targets, size_t vars) {
    act([&](WorkspaceView& w, auto&) {
      w.link.snapshot.targets.resize(targets);
      w.link.snapshot.shared_env.resize(vars);
    });
  }
};

// Every tab but General shares one 640 by 540 card centred in the 1280 by 820 window, so x = (1280
// - 640) / 2 = 320 and y = (820 - 540) / 2 = 140. The backdrop covers the whole window on each
// tab.
TEST_F(SettingsModalTest, TheCardIsCentredAndFixedHighExceptOnGeneral) {
  for (SettingsTab tab : {SettingsTab::accounts, SettingsTab::targets, SettingsTab::environment}) {
    open(tab);
    Rect card = bounds("settings-modal");
    EXPECT_EQ(card.width, 640);
    EXPECT_EQ(card.height, 540);
    EXPECT_EQ(card.x, (1280 - 640) / 2);
    EXPECT_EQ(card.y, (820 - 540) / 2);
    EXPECT_EQ(bounds("settings-backdrop"), (Rect{0, 0, 1280, 820}));
  }
  // General is shorter, so only its width and the centring formula are pinned; its height is
  // whatever it lays out to, below 540.
  open(SettingsTab::general);
  Rect card = bounds("settings-modal");
  EXPECT_EQ(card.width, 640);
  EXPECT_LT(card.height, 540);
  EXPECT_EQ(card.y, (820 - card.height) / 2);
}

// With no targets and no variables the labels are bare; the counts follow a middle dot only once
// the snapshot holds entries.
TEST_F(SettingsModalTest, TabLabelsCountTargetsAndSharedVariables) {
  set_counts(0, 0);
  open();
  EXPECT_EQ(text_of("set-tab-accounts"), "Accounts");
  EXPECT_EQ(text_of("set-tab-targets"), "Targets");
  EXPECT_EQ(text_of("set-tab-env"), "Environment");
  EXPECT_EQ(text_of("set-tab-general"), "General");
  // The counts change while the modal stays open, and the labels follow on the next frame without
  // reopening.
  set_counts(3, 1);
  EXPECT_EQ(text_of("set-tab-targets"), "Targets · 3");
  EXPECT_EQ(text_of("set-tab-env"), "Environment · 1");
  // The tabs sit in that order from the left.
  EXPECT_LT(bounds("set-tab-accounts").x, bounds("set-tab-targets").x);
  EXPECT_LT(bounds("set-tab-env").x, bounds("set-tab-general").x);
}

TEST_F(SettingsModalTest, ActiveTabAndStatusColoursFollowTheTheme) {
  struct Case {
    Appearance appearance;
    bool is_error;
    uint32_t colour;
  };
  // Each row pairs an appearance and a status kind with the exact RGB the status text must be
  // drawn in.
  const Case cases[] = {{Appearance::Light, true, 0xcf222e},
                        {Appearance::Dark, true, 0xf85149},
                        {Appearance::Light, false, 0x1a7f37},
                        {Appearance::Dark, false, 0x3fb950}};
  // Opened once: the loop only switches the appearance and the status, so Targets stays the active
  // tab throughout.
  open(SettingsTab::targets);
  for (const Case& c : cases) {
    window.set_appearance(c.appearance);
    // A line of heavy characters, so that the text's own colour shows in its middle.
    set_status("████████", c.is_error);
    Rect status = bounds("settings-status");
    // 20 px in lands inside the run of heavy characters. 4 px before the right edge lies past the
    // text and must show the theme's word 0.
    EXPECT_EQ(pixel(status.x + 20, status.y + status.height / 2), c.colour);
    EXPECT_EQ(pixel(status.right() - 4, status.y + status.height / 2),
              v().appearance.theme.words[0]);
    Rect active = bounds("set-tab-targets"), other = bounds("set-tab-accounts");
    // 3 px in from each tab's left edge, the active tab shows word 6 and an inactive one word 2,
    // both read from the theme of the current appearance.
    EXPECT_EQ(pixel(active.x + 3, active.y + active.height / 2), v().appearance.theme.words[6]);
    EXPECT_EQ(pixel(other.x + 3, other.y + other.height / 2), v().appearance.theme.words[2]);
  }
}

// A daemon error that repeats ten thousand pasted characters (with blanks, or as one word)
// takes at most three lines of the card, the last ending in "…"; the list below keeps its room.
TEST_F(SettingsModalTest, ALongStatusTakesAtMostThreeLinesOfTheCard) {
  open(SettingsTab::targets);
  // The short status gives the one-line height, and the list's height is taken beside it, for the
  // growth check below.
  set_status("short", true);
  const Rect one_line = bounds("settings-status");
  const Rect list = bounds("settings-targets-scroll");
  std::string words;
  while (words.size() < 10000) words += "pasted ";
  // Two strings of about the same length: one unbroken word of 10000 x's, and words with blanks
  // between them.
  for (const std::string& pasted : {std::string(10000, 'x'), words}) {
    set_status("[InvalidArgument] invalid SSH alias '" + pasted + "'", true);
    // The frame is rebuilt because the layout tree is then read directly through laid_out_box.
    window.build_frame();
    const LayoutBox* status = laid_out_box(*window.root(), window.root_box(), "settings-status");
    ASSERT_TRUE(status);
    // The status holds exactly one text box, whose wrapped lines are counted.
    ASSERT_EQ(status->children.size(), 1u);
    const LayoutBox& line_box = status->children[0];
    EXPECT_EQ(line_box.lines.size(), 3u);
    EXPECT_TRUE(line_box.lines.back().ends_with("\u2026"));
    // Two more lines of 14 px each: the status grows by 2 * 14 = 28 and the list shrinks by the
    // same 28, so the card keeps its height.
    EXPECT_EQ(status->bounds.height, one_line.height + 2 * 14);
    Rect after = bounds("settings-targets-scroll");
    EXPECT_EQ(after.height, list.height - 2 * 14);
  }
}

// The backdrop's alpha is 0x44 in Light and 0x99 in Dark. A pixel near the pane area's bottom-left
// corner must be near what over_black gives for word 0 and that alpha.
TEST_F(SettingsModalTest, TheBackdropDimsTheWindowByTheThemesAlpha) {
  for (auto [appearance, alpha] :
       {std::pair{Appearance::Light, 0x44u}, std::pair{Appearance::Dark, 0x99u}}) {
    window.set_appearance(appearance);
    open();
    Rect area = bounds("pane-area");
    uint32_t dimmed = pixel(area.x + 10, area.bottom() - 10);
    EXPECT_TRUE(near(dimmed, over_black(v().appearance.theme.words[0], alpha)))
        << std::hex << dimmed;
    Rect card = bounds("settings-modal");
    // The header, between the title and the close button, shows the card itself.
    EXPECT_EQ(pixel(card.x + card.width / 2, card.y + 20), v().appearance.theme.words[3]);
  }
}

// A press on the card where there is no control takes focus from the tab's input to the card's own
// handle, and the modal stays open.
TEST_F(SettingsModalTest, PressesInTheCardKeepItTheBackdropAndCloseButtonCloseIt) {
  open();
  window.focus(v().settings.env_name_focus);                // an input of a tab
  press("settings-modal", MouseButton::Left, {}, 300, 20);  // the header, on no control
  EXPECT_TRUE(is_open());
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));

  // (20, 400) lies left of the card, which starts at x = 320, so the press lands on the backdrop.
  // That closes the modal and hands focus back to the view's handle.
  window.mouse_down(MouseEvent{.position = {20, 400}});
  EXPECT_FALSE(is_open());
  EXPECT_TRUE(window.is_focused(v().focus_handle));

  open(SettingsTab::environment);
  // The status is set on the Environment tab so that closing can be seen to drop it.
  set_status("kept until closing", true);
  press("btn-close-settings");
  EXPECT_FALSE(is_open());
  // Reopened with ⌘,: the same tab, no status line.
  EXPECT_TRUE(key(",", kCmd));
  EXPECT_TRUE(is_open());
  EXPECT_EQ(v().settings.tab, SettingsTab::environment);
  EXPECT_FALSE(shown("settings-status"));
}

TEST_F(SettingsModalTest, ATabPressSwitchesClearsTheStatusAndUnfocusesAnInput) {
  open(SettingsTab::accounts);
  // Targets is pressed twice, so a press on the tab that is already active must still clear the
  // status and take the focus. The loop ends on General.
  for (const char* id : {"set-tab-targets", "set-tab-targets", "set-tab-general"}) {
    SCOPED_TRACE(id);
    set_status("Enter a profile name", true);
    window.focus(v().settings.new_target_focus);
    press(id);
    EXPECT_FALSE(v().settings.status);
    EXPECT_FALSE(shown("settings-status"));
    EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
    EXPECT_TRUE(is_open());
  }
  EXPECT_EQ(v().settings.tab, SettingsTab::general);
}

TEST_F(SettingsModalTest, TheCardLetsOnlyTheModalsShortcutsThrough) {
  open();
  ASSERT_TRUE(window.is_focused(v().settings.modal_focus));
  // The font size is first moved 3 away, so ⌘0 has something to reset. ⌘0 gives 13, ⌘= then gives
  // 14 and ⌘⇧L sets the Light theme mode, all while the card holds the focus.
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.adjust_terminal_font_size(3, cx); });
  EXPECT_TRUE(key("0", kCmd));
  EXPECT_EQ(v().appearance.terminal_font_size, 13);
  EXPECT_TRUE(key("=", kCmd));
  EXPECT_EQ(v().appearance.terminal_font_size, 14);
  EXPECT_TRUE(key("l", {.shift = true, .platform = true}));
  EXPECT_EQ(v().appearance.theme_mode, ThemeMode::Light);  // the window is dark
  // Drains what the passed shortcuts queued, so the empty check below sees only the keys that
  // follow.
  take_actions();

  // Plain keys, other ⌘ keys and ⌃Tab end at the card and do nothing.
  bool sidebar = v().appearance.sidebar_visible;
  for (auto [name, m] : {std::pair{"q", Modifiers{}}, std::pair{"o", kCmd}, std::pair{"b", kCmd},
                         std::pair{"t", kCmd}, std::pair{"tab", Modifiers{.control = true}},
                         std::pair{"enter", kCmd}}) {
    SCOPED_TRACE(name);
    // key returns true for each: the card consumes the key even though nothing acts on it.
    EXPECT_TRUE(key(name, m));
  }
  EXPECT_TRUE(take_actions().empty());
  EXPECT_EQ(v().appearance.sidebar_visible, sidebar);
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(is_open());

  // ⌘Q passes through and is counted as one quit; ⌘, then reaches the toggle and closes the open
  // modal.
  EXPECT_TRUE(key("q", kCmd));
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(key(",", kCmd));
  EXPECT_FALSE(is_open());
}

TEST_F(SettingsModalTest, EscapeClosesTheModalBeforeTheCardSeesIt) {
  open();
  // A bare Escape is consumed, and the modal is shut by the time the call returns.
  EXPECT_TRUE(key("escape"));
  EXPECT_FALSE(is_open());
}

// card_passes_key is checked on its own, with no window. Only the command modifier with +, comma,
// -, 0, =, _, l or q passes, and Shift added to ⌘L still passes. The same keys with no modifier,
// or with Control in place of command, do not.
TEST(SettingsCardKeys, OnlyCommandWithTheModalsKeysPass) {
  struct Case {
    std::string key;
    Modifiers m;
    bool passes;
  };
  const Case cases[] = {
      {"+", kCmd, true},
      {",", kCmd, true},
      {"-", kCmd, true},
      {"0", kCmd, true},
      {"=", kCmd, true},
      {"_", kCmd, true},
      {"l", kCmd, true},
      {"q", kCmd, true},
      {"q", {}, false},
      {",", {}, false},
      {"o", kCmd, false},
      {"escape", kCmd, false},
      {"0", {.control = true}, false},
      {"l", {.shift = true, .platform = true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(settings::card_passes_key({.key = c.key, .modifiers = c.m}), c.passes);
  }
}

}  // namespace
}  // namespace wexl::ui
