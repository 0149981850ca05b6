// The overlay model alone: one open at a time, the undrawn ones refused, and the four answers
// (Escape, blocked shortcuts, pending focus, focus after a close) for each overlay.

#include "ui/app/overlays.h"

#include <gtest/gtest.h>

namespace wexl::ui {
namespace {

// One row per overlay: the variant opened, then the expected Escape step, shortcut block, pending
// focus, focus restored after a close, and focus when it is opened.
struct ModelCase {
  const char* name;
  Overlay open;
  EscapeStep escape;
  ShortcutBlock block;
  FocusTarget pending;
  FocusTarget restore;
  FocusTarget on_open;
};

TEST(Overlays, EachOverlayAnswersTheFourQuestions) {
  const ModelCase cases[] = {
      {"nothing", std::monostate{}, EscapeStep::None, ShortcutBlock::None, FocusTarget::Session,
       FocusTarget::Session, FocusTarget::Session},
      {"launcher", LauncherMenu{}, EscapeStep::CloseLauncher, ShortcutBlock::None,
       FocusTarget::Launcher, FocusTarget::Launcher, FocusTarget::Launcher},
      {"folder picker", FolderPickerOpen{}, EscapeStep::None, ShortcutBlock::All,
       FocusTarget::PickerFilter, FocusTarget::Session, FocusTarget::PickerFilter},
      {"settings", SettingsOpen{}, EscapeStep::CloseSettings, ShortcutBlock::AllButSettingsKeys,
       FocusTarget::SettingsModal, FocusTarget::Session, FocusTarget::SettingsModal},
      {"project menu", ProjectMenu{}, EscapeStep::CloseProjectMenu, ShortcutBlock::None,
       FocusTarget::Session, FocusTarget::Session, FocusTarget::Unchanged},
      {"delete confirmation", PendingProjectDelete{}, EscapeStep::DropPendingDelete,
       ShortcutBlock::All, FocusTarget::DeleteConfirm, FocusTarget::DeleteConfirm,
       FocusTarget::DeleteConfirm},
  };
  // Listed in variant order after std::monostate; the checks below assume an overlay's variant
  // index is its kind's value plus one, e.g. index 1, LauncherMenu, for OverlayKind::Launcher.
  const OverlayKind kinds[] = {OverlayKind::Launcher, OverlayKind::FolderPicker,
                               OverlayKind::Settings, OverlayKind::ProjectMenu,
                               OverlayKind::DeleteConfirm};
  // Default settings, with no account or target edit, so Escape depends only on the overlay.
  SettingsState settings;
  for (bool peer_bar : {false, true}) {
    for (const ModelCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (peer_bar ? " over the peer bar" : ""));
      // kAllOverlays lets every overlay open; the cases with a narrower set come later.
      Overlays overlays(kAllOverlays);
      ASSERT_TRUE(overlays.set_peer_bar_open(peer_bar));
      ASSERT_TRUE(overlays.open(c.open));
      for (OverlayKind k : kinds) {
        EXPECT_EQ(overlays.is_open(k), c.open.index() == static_cast<size_t>(k) + 1);
      }
      // The bar is Escape's last step, and the picker keeps Escape for itself.
      EscapeStep escape = c.escape;
      // Only with nothing open does the bar take Escape; the folder picker also answers None, and
      // it stays None with the bar open.
      if (peer_bar && escape == EscapeStep::None && c.open.index() == 0) {
        escape = EscapeStep::ClosePeerBar;
      }
      EXPECT_EQ(overlays.escape(settings), escape);
      EXPECT_EQ(overlays.shortcut_block(), c.block);
      EXPECT_EQ(overlays.pending_focus(), c.pending);
      EXPECT_EQ(overlays.restore_focus(), c.restore);
      // focus_on_open is checked only for an open overlay, found through the same index-minus-one
      // mapping.
      if (c.open.index() != 0) {
        EXPECT_EQ(overlays.focus_on_open(kinds[c.open.index() - 1]), c.on_open);
      }
      // The peer bar's focus answer holds whatever overlay is open and whether the bar is open.
      EXPECT_EQ(overlays.focus_on_open(OverlayKind::PeerBar), FocusTarget::PeerBar);
    }
  }
}

// Escape undoes the innermost step first: the account edit, then the target edit, and only then
// closes settings.
TEST(Overlays, SettingsEscapeCancelsTheAccountEditThenTheTargetEditThenCloses) {
  Overlays overlays(kAllOverlays);
  overlays.open(SettingsOpen{});
  SettingsState settings;
  settings.begin_edit_account(AccountSummary{.alias = "claude:work"});
  settings.begin_edit_target(TargetSummary{.id = *HostId::parse("hst_box")});
  EXPECT_EQ(overlays.escape(settings), EscapeStep::CancelAccountEdit);
  settings.cancel_edit_account();
  EXPECT_EQ(overlays.escape(settings), EscapeStep::CancelTargetEdit);
  settings.cancel_edit_target();
  EXPECT_EQ(overlays.escape(settings), EscapeStep::CloseSettings);
}

TEST(Overlays, OpeningReplacesClosingAndTakingOnlyTouchTheirOwnKind) {
  Overlays overlays(kAllOverlays);
  ASSERT_TRUE(overlays.open(LauncherMenu{.query = "ab"}));
  // Opening the project menu replaces the launcher, so the launcher's state is gone.
  ASSERT_TRUE(overlays.open(ProjectMenu{.name = "p"}));
  EXPECT_FALSE(overlays.get<LauncherMenu>());
  // Closing or taking a kind that is not open answers false or empty and leaves the project menu
  // open, as the take below shows.
  EXPECT_FALSE(overlays.close(OverlayKind::Settings));
  EXPECT_FALSE(overlays.take<PendingProjectDelete>());
  EXPECT_EQ(overlays.take<ProjectMenu>()->name, "p");
  // Taking the open overlay leaves std::monostate, index 0.
  EXPECT_EQ(overlays.current().index(), 0u);
  // Reopened, the launcher starts empty.
  ASSERT_TRUE(overlays.open(LauncherMenu{}));
  EXPECT_EQ(overlays.get<LauncherMenu>()->query, "");
  EXPECT_TRUE(overlays.close(OverlayKind::Launcher));
}

// Only the project menu and delete confirmation are drawn here, so every other open and the peer
// bar are refused.
TEST(Overlays, AnOverlayNoViewDrawsCannotOpen) {
  Overlays overlays(OverlaySet{OverlayKind::ProjectMenu, OverlayKind::DeleteConfirm});
  ASSERT_TRUE(overlays.open(ProjectMenu{}));
  for (Overlay undrawn :
       {Overlay(LauncherMenu{}), Overlay(FolderPickerOpen{}), Overlay(SettingsOpen{})}) {
    EXPECT_FALSE(overlays.open(undrawn));
    // A refused open leaves the current overlay in place rather than closing it.
    EXPECT_TRUE(overlays.is_open(OverlayKind::ProjectMenu));
  }
  EXPECT_FALSE(overlays.set_peer_bar_open(true));
  EXPECT_FALSE(overlays.peer_bar().open);
  ASSERT_TRUE(overlays.open(PendingProjectDelete{}));
  // The delete confirmation still answers its own Escape step, as in the table.
  EXPECT_EQ(overlays.escape(SettingsState{}), EscapeStep::DropPendingDelete);
}

}  // namespace
}  // namespace wexl::ui
