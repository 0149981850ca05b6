// The root view on the offscreen platform: its defaults, the first frame's focus, the view
// toggles, the appearance and font-size operations with the redraws they cause in the view and
// its panes, and pixel samples of the frame. The view's client points at a daemon program that
// cannot start, so nothing here reaches a daemon; one test stops a real one.

#include "ui/app/workspace_view.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/wexl_run.h"
#include "tests/ui/workspace_fixture.h"
#include "ui/app/home_dir.h"
#include "ui/app/workspace_events.h"
#include "ui/kit/root_view.h"
#include "ui/theme/theme_sets.h"
#include "tests/ui/view_teardown.h"

// fontconfig keeps its caches until exit; those are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace wexl::ui {
namespace {

using wexl::testing::ScopedEnv;
using wexl::testing::TempDir;

// Test fixture joining gtest with WorkspaceFixture. The fixture supplies the window, the view, the
// panes, the executors, and the helpers used here (act, v, redraws, pixel). make_view must run
// before any helper that reads the view.
class WorkspaceViewTest : public ::testing::Test, public WorkspaceFixture {
 protected:
  // Each test ends by closing the view through the fixture, including tests that fail partway
  // through their checks.
  ~WorkspaceViewTest() override { close_view(); }
  // With `events`, the view keeps its event thread even with no daemon to reach.
  Entity<WorkspaceView>& make_view(std::optional<WexlPaths> paths = std::nullopt,
                                   bool events = false) {
    // The fixture builds the view and stores it in `view`. A null `paths` lets the fixture choose
    // the state directory.
    WorkspaceFixture::make_view({.paths = paths, .keep_event_stream = events});
    // Installed as the window's root, so each build_frame renders this view and the window can
    // hold its focus handles.
    set_root_view(window, *view);
    return *view;
  }

  // Panes are added after the start, whose snapshot drops the panes of sessions it does not hold.
  Entity<TerminalPaneView> add_pane(const char* id, float font_size) {
    await_start();
    // The id is dereferenced unchecked, so callers must pass an id that parses, such as "ses_one".
    // The pane is created with the dark theme and the given size, independently of the view's
    // current size.
    return WorkspaceFixture::add_pane(*SessionId::parse(id),
                                      {.font_size = font_size, .theme = dark_theme()});
  }
  // Like every use of redraws() here, this consumes the ids gathered so far. A second call sees
  // only redraws made after the first, so tests call redraws() on its own to discard earlier ones.
  bool redrawn(uint64_t id) {
    auto ids = redraws();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  // Counts only redraws of the fixture's panes, leaving out the view's own id. An id redrawn twice
  // counts twice.
  size_t pane_redraws() {
    auto ids = redraws();
    return std::count_if(ids.begin(), ids.end(), [&](uint64_t id) {
      return std::any_of(panes.begin(), panes.end(), [&](auto& p) { return p.id() == id; });
    });
  }
};

TEST_F(WorkspaceViewTest, AFreshViewHasTheDefaults) {
  make_view();
  const WorkspaceView& w = v();
  EXPECT_TRUE(w.tab_strip.tabs().empty());
  EXPECT_TRUE(w.panes.empty());
  EXPECT_FALSE(w.tab_strip.active());
  EXPECT_FALSE(w.tab_strip.focused());
  EXPECT_EQ(w.link.snapshot, WorkspaceSnapshot{});
  EXPECT_TRUE(w.appearance.sidebar_visible);
  EXPECT_FALSE(w.appearance.inspector_visible);
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::Settings));
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::Launcher));
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_FALSE(w.overlays.peer_bar().open);
  EXPECT_EQ(w.appearance.theme, dark_theme());
  EXPECT_EQ(w.appearance.theme_mode, ThemeMode::Auto);
  EXPECT_EQ(w.appearance.terminal_font_size, 13.0f);
  // True on a new view; the first built frame consumes it, as the first-frame test shows.
  EXPECT_TRUE(w.focus_pending);
  EXPECT_EQ(w.overlays.peer_bar().target, "folder");
  EXPECT_EQ(w.last_agent_profile, "claude:default");
  // Alternative 0 is the empty state that open(std::monostate{}) restores in later tests, so no
  // overlay is open.
  EXPECT_EQ(w.overlays.current().index(), 0u);
  EXPECT_EQ(w.projects.active_host, local_host_id());
  EXPECT_EQ(w.projects.host_dirs,
            (std::map<HostId, std::string>{{local_host_id(), home_directory()}}));
  EXPECT_FALSE(w.starred_session);
  EXPECT_FALSE(w.status_message);

  // The settings and the picker start closed and empty.
  EXPECT_EQ(w.settings.tab, SettingsTab::accounts);
  EXPECT_EQ(w.settings.new_target_preset, TargetPreset::ssh);
  EXPECT_EQ(w.settings.new_profile_provider, AccountProvider::claude);
  EXPECT_EQ(w.settings.env_scope_draft, EnvScope::all_sessions);
  EXPECT_FALSE(w.settings.editing_target);
  EXPECT_FALSE(w.settings.editing_account);
  EXPECT_FALSE(w.settings.status);
  EXPECT_EQ(w.folder_picker.path, home_directory());
  EXPECT_EQ(w.folder_picker.host, local_host_id());
  EXPECT_FALSE(w.folder_picker.brand);
  EXPECT_EQ(w.folder_picker.generation, 0u);

  // Every focus handle is its own.
  std::vector<uint64_t> handles{
      w.sidebar_filter_focus.id(), w.swarm_focus.id(),          w.folder_picker.filter_focus.id(),
      w.launcher_focus.id(),       w.delete_confirm_focus.id(), w.settings.modal_focus.id(),
      w.focus_handle.id()};
  // The handles are listed in declaration order. Being sorted with no equal neighbours proves all
  // seven ids differ and were issued in that order.
  EXPECT_TRUE(std::is_sorted(handles.begin(), handles.end()));
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
}

// The environment is changed only while no view exists: a view's threads read it (a daemon
// started on demand inherits it), and changing it under them is a use after free.
TEST(WorkspaceHome, TheHomeDirectoryIsHomeOrTmp) {
  struct Case {
    const char* name;
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {
      {"set", "/srv/me", "/srv/me"},
      {"unset", std::nullopt, "/tmp"},
      {"not UTF-8", std::string("/home/\xff\xfe"), "/tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // HOME is set, or unset when `home` is nullopt, only for this iteration. No view exists here,
    // so no thread can read it meanwhile.
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(home_directory(), c.expected);
    // The picker computes its default path from the same lookup. A HOME that is not UTF-8
    // therefore sends both to /tmp, not just home_directory().
    EXPECT_EQ(FolderPickerState(FocusHandle()).path, c.expected);
  }
}

TEST_F(WorkspaceViewTest, TheViewTakesTheHomeDirectoryForTheLocalHostAndThePicker) {
  make_view();
  EXPECT_EQ(v().projects.host_dirs.at(local_host_id()), home_directory());
  EXPECT_EQ(v().folder_picker.path, home_directory());
}

TEST_F(WorkspaceViewTest, TheWindowFilesLieUnderTheStateDirectory) {
  TempDir elsewhere;
  make_view(WexlPaths::from_root(elsewhere.path()));
  // Every window file is derived from the root passed in, not from HOME.
  EXPECT_EQ(v().starred_session_path, elsewhere.path() / "ui-starred-session");
  EXPECT_EQ(v().recent_folders_path, elsewhere.path() / "recent-folders.tsv");
  EXPECT_EQ(v().pinned_projects_path, elsewhere.path() / "pinned-projects.tsv");
  EXPECT_EQ(v().avatars_dir, elsewhere.path() / "avatars");
  // Drops the window's render callback, so no frame can reach the view while it is being released.
  window.set_render(nullptr);
  release_view(view, *fg, *bg);  // before the directory goes with the test
}

TEST_F(WorkspaceViewTest, TheFirstFrameMovesTheFocusOnce) {
  make_view();
  window.build_frame();
  EXPECT_FALSE(v().focus_pending);
  // The first frame gives the focus to the view's own handle and clears focus_pending in the same
  // frame.
  EXPECT_TRUE(window.is_focused(v().focus_handle));
  // Later frames leave a focus moved elsewhere alone.
  FocusHandle other;
  // With focus_pending already cleared, the next frame must not pull the focus back to the view.
  window.focus(other);
  window.build_frame();
  EXPECT_TRUE(window.is_focused(other));
}

// Each case opens at most one overlay and checks which handle the pending focus lands on. "nothing
// open" falls back to the view's own handle.
TEST_F(WorkspaceViewTest, APendingFocusGoesToTheTopmostOverlay) {
  make_view();
  struct Case {
    const char* name;
    std::function<void(WorkspaceView&)> setup;
    std::function<FocusHandle(const WorkspaceView&)> expected;
  };
  const Case cases[] = {
      {"delete confirmation",
       [](WorkspaceView& w) { w.overlays.open(PendingProjectDelete{.host = local_host_id()}); },
       [](const WorkspaceView& w) { return w.delete_confirm_focus; }},
      {"settings", [](WorkspaceView& w) { w.overlays.open(SettingsOpen{}); },
       [](const WorkspaceView& w) { return w.settings.modal_focus; }},
      {"launcher", [](WorkspaceView& w) { w.overlays.open(LauncherMenu{}); },
       [](const WorkspaceView& w) { return w.launcher_focus; }},
      {"nothing open", [](WorkspaceView&) {},
       [](const WorkspaceView& w) { return w.focus_handle; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    act([&](WorkspaceView& w, auto&) {
      // Closes whatever the previous case opened, so each case starts from no overlay.
      w.overlays.open(std::monostate{});
      c.setup(w);
      // Re-arms the pending focus so the next frame moves it again.
      w.focus_pending = true;
    });
    // Blurring first means a handle left focused by the previous case cannot make the check pass
    // on its own.
    window.blur();
    window.build_frame();
    EXPECT_TRUE(window.is_focused(c.expected(v())));
  }
  // An open folder picker keeps the focus it has.
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(FolderPickerOpen{});
    w.focus_pending = true;
  });
  // Unlike the other overlays, the picker's filter keeps the focus it already has. The frame still
  // clears focus_pending, as the last check shows.
  window.focus(v().folder_picker.filter_focus);
  window.build_frame();
  EXPECT_TRUE(window.is_focused(v().folder_picker.filter_focus));
  EXPECT_FALSE(v().focus_pending);
}

TEST_F(WorkspaceViewTest, FontSizeStepsClampAndRedrawOnlyOnChange) {
  make_view();
  auto pane = add_pane("ses_one", 13.0f);
  // Discards the redraws caused by adding the pane, so the loop sees only its own.
  redraws();
  struct Case {
    const char* name;
    float from;
    std::optional<float> delta;  // none: reset
    float expected;
    bool changes;
  };
  // The size is clamped to 9..28, and a reset returns to 13. For example, 27.5 + 1 = 28.5 clamps
  // to 28, which differs from 27.5, so both the view and the pane redraw. 28 + 1 clamps back to
  // 28, so nothing changes and nothing redraws.
  const Case cases[] = {
      {"up to the top", 27.5f, 1.0f, 28.0f, true},
      {"up at the top", 28.0f, 1.0f, 28.0f, false},
      {"down at the bottom", 9.0f, -1.0f, 9.0f, false},
      {"down below the bottom", 9.5f, -1.0f, 9.0f, true},
      {"reset at the default", 13.0f, std::nullopt, 13.0f, false},
      {"reset from 20", 20.0f, std::nullopt, 13.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    act([&](WorkspaceView& w, auto&) { w.appearance.terminal_font_size = c.from; });
    // The pane starts from the same size as the view, so its redraw tracks the same change.
    pane.update([&](TerminalPaneView& p, auto&) { p.font_size = c.from; });
    // Discards the redraws caused by the setup above.
    redraws();
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      if (c.delta) {
        w.adjust_terminal_font_size(*c.delta, cx);
      } else {
        w.reset_terminal_font_size(cx);
      }
    });
    EXPECT_EQ(v().appearance.terminal_font_size, c.expected);
    EXPECT_EQ(pane.read().font_size, c.expected);
    auto ids = redraws();
    auto has = [&](uint64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    EXPECT_EQ(has(view->id()), c.changes);
    EXPECT_EQ(has(pane.id()), c.changes);
  }
}

TEST_F(WorkspaceViewTest, ResetReachesEveryPaneAndRedrawsOnlyThoseThatChange) {
  make_view();
  act([](WorkspaceView& w, auto&) { w.appearance.terminal_font_size = 20.0f; });
  add_pane("ses_a", 20.0f);
  add_pane("ses_b", 20.0f);
  // Stays at 13 while the view was at 20; reset still reaches this pane.
  add_pane("ses_c", 13.0f);  // made before the size changed back
  redraws();
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.reset_terminal_font_size(cx); });
  EXPECT_EQ(v().appearance.terminal_font_size, 13.0f);
  for (auto& p : panes) EXPECT_EQ(p.read().font_size, 13.0f);
  // Only ses_a and ses_b go from 20 to 13. ses_c already holds 13 and is not redrawn.
  EXPECT_EQ(pane_redraws(), 2u);
}

TEST_F(WorkspaceViewTest, ShiftCmdLMakesTheOppositeChoiceExplicit) {
  make_view();
  auto pane = add_pane("ses_one", 13.0f);
  window.set_appearance(Appearance::Light);
  window.build_frame();
  // A built frame under Auto picks up the window's light appearance for the view and its pane.
  EXPECT_EQ(v().appearance.theme, light_theme());  // Auto follows the light appearance
  EXPECT_EQ(pane.read().theme, light_theme());

  // Toggling from Auto resolved to light chooses the opposite variant, Dark, and makes the mode
  // explicit.
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_appearance(window, cx); });
  EXPECT_EQ(v().appearance.theme_mode, ThemeMode::Dark);
  EXPECT_EQ(v().appearance.theme, dark_theme());
  EXPECT_EQ(pane.read().theme, dark_theme());

  // With an explicit mode, no window appearance, light or dark, changes the theme any more.
  for (Appearance a : {Appearance::VibrantLight, Appearance::Light, Appearance::Dark}) {
    window.set_appearance(a);
    window.build_frame();
    EXPECT_EQ(v().appearance.theme, dark_theme());
  }
  // Toggling from explicit Dark goes to explicit Light.
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_appearance(window, cx); });
  EXPECT_EQ(v().appearance.theme_mode, ThemeMode::Light);
  EXPECT_EQ(v().appearance.theme, light_theme());
}

TEST_F(WorkspaceViewTest, ChoosingAutoAppliesTheEffectiveVariantAtOnce) {
  make_view();
  // VibrantLight counts as a light appearance for Auto below.
  window.set_appearance(Appearance::VibrantLight);
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.set_theme_mode(ThemeMode::Dark, window, cx);
  });
  EXPECT_EQ(v().appearance.theme, dark_theme());
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    // Auto takes the window's current light variant during the call itself, without waiting for a
    // frame, and notifies the view.
    w.set_theme_mode(ThemeMode::Auto, window, cx);
  });
  EXPECT_EQ(v().appearance.theme, light_theme());
  EXPECT_TRUE(redrawn(view->id()));
}

TEST_F(WorkspaceViewTest, ApplyingTheSameThemeRedrawsNothing) {
  make_view();
  auto a = add_pane("ses_a", 13.0f);
  auto b = add_pane("ses_b", 13.0f);
  // b now holds a theme different from the view's dark one.
  b.update([](TerminalPaneView& p, auto&) { p.theme = light_theme(); });
  redraws();
  // Dark is already the view's theme: nothing is redrawn, b included, even though b holds light.
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.apply_theme(dark_theme(), cx); });
  EXPECT_TRUE(redraws().empty());
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.apply_theme(light_theme(), cx); });
  auto ids = redraws();
  EXPECT_EQ(ids, (std::vector<uint64_t>{a.id()}));  // b had it already; the view is not notified
  EXPECT_EQ(a.read().theme, light_theme());
}

TEST_F(WorkspaceViewTest, HidingTheSidebarClosesTheMenuAndMovesTheFocusLater) {
  make_view();
  auto pane = add_pane("ses_a", 13.0f);
  // The first frame consumes the construction's pending focus, so a true focus_pending below can
  // only come from the toggle.
  window.build_frame();
  act([](WorkspaceView& w, auto&) { w.overlays.open(ProjectMenu{.host = local_host_id()}); });
  redraws();

  // Hiding the sidebar closes the project menu and arms a pending focus, which the next frame
  // moves.
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_sidebar(cx); });
  EXPECT_FALSE(v().appearance.sidebar_visible);
  EXPECT_FALSE(v().overlays.get<ProjectMenu>());
  EXPECT_TRUE(v().focus_pending);
  auto ids = redraws();
  EXPECT_EQ(ids, (std::vector<uint64_t>{view->id()}));  // the pane is not redrawn

  // Showing it again does neither.
  act([](WorkspaceView& w, auto&) {
    // Cleared so the check below shows that showing the sidebar sets nothing.
    w.focus_pending = false;
    w.overlays.open(ProjectMenu{.host = local_host_id()});
  });
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_sidebar(cx); });
  EXPECT_TRUE(v().appearance.sidebar_visible);
  EXPECT_TRUE(v().overlays.get<ProjectMenu>());
  EXPECT_FALSE(v().focus_pending);

  // The inspector toggle flips its flag and redraws only the view.
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_inspector(cx); });
  EXPECT_TRUE(v().appearance.inspector_visible);
  EXPECT_EQ(redraws(), (std::vector<uint64_t>{view->id()}));
}

TEST_F(WorkspaceViewTest, ClosingSettingsKeepsTheAddFormsAndDropsEditsAndTheValue) {
  make_view();
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(SettingsOpen{});
    SettingsState& s = w.settings;
    s.tab = SettingsTab::environment;
    s.new_target_preset = TargetPreset::docker;
    s.new_target_input = "box";
    s.new_target_alias_input = "my-box";
    s.profile_name_input = "work";
    s.new_profile_provider = AccountProvider::codex;
    s.env_name_input = "API_TOKEN";
    s.env_value_input = "secret";
    s.env_scope_draft = EnvScope::shells_only;
    // A status that closing must drop.
    s.status = SettingsStatus{"[Io] failed", true};
    TargetSummary target{.id = *HostId::parse("hst_box"),
                         .target = target_kind::Command{"box", "exec", "attach", "up", "down"},
                         .default_cwd = "/srv"};
    // Editing fills the target_* fields from the summary. The Command's fourth value, "up", lands
    // in target_provision_input, which the check below relies on.
    s.begin_edit_target(target);
    s.begin_edit_account(AccountSummary{.alias = "claude:work", .login_cmd = "login"});
  });
  // These checks prove the edit fields were filled, so finding them empty after closing means
  // something.
  ASSERT_EQ(v().settings.target_provision_input, "up");
  ASSERT_EQ(v().settings.account_login_cmd_input, "login");

  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.close_settings(window, cx); });
  const WorkspaceView& w = v();
  const SettingsState& s = w.settings;
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::Settings));
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::Launcher));
  EXPECT_FALSE(w.overlays.get<ProjectMenu>());
  EXPECT_FALSE(s.editing_target);
  EXPECT_FALSE(s.editing_account);
  // The edit fields and the env value are cleared. The env name, scope, tab and add-form inputs
  // checked next stay as typed.
  for (const std::string* field :
       {&s.target_exec_input, &s.target_attach_input, &s.target_provision_input,
        &s.target_teardown_input, &s.target_cwd_input, &s.account_login_cmd_input,
        &s.account_auth_env_input, &s.env_value_input}) {
    EXPECT_EQ(*field, "");
  }
  EXPECT_FALSE(s.status);
  EXPECT_EQ(s.tab, SettingsTab::environment);
  EXPECT_EQ(s.new_target_preset, TargetPreset::docker);
  EXPECT_EQ(s.new_target_input, "box");
  EXPECT_EQ(s.new_target_alias_input, "my-box");
  EXPECT_EQ(s.profile_name_input, "work");
  EXPECT_EQ(s.new_profile_provider, AccountProvider::codex);
  EXPECT_EQ(s.env_name_input, "API_TOKEN");
  EXPECT_EQ(s.env_scope_draft, EnvScope::shells_only);
  // Closing settings returns the focus to the view's own handle.
  EXPECT_TRUE(window.is_focused(w.focus_handle));
}

TEST_F(WorkspaceViewTest, RestoreFocusPrefersTheDeleteConfirmation) {
  make_view();
  auto pane = add_pane("ses_a", 13.0f);
  struct Case {
    const char* name;
    bool confirm, launcher, focused_pane;
    std::function<FocusHandle(const WorkspaceView&)> expected;
  };
  // Priority order: delete confirmation, then launcher, then the focused pane, then the view. Each
  // case removes the overlays above the one it expects.
  const Case cases[] = {
      {"confirmation", true, false, true,
       [](const WorkspaceView& w) { return w.delete_confirm_focus; }},
      {"launcher over pane", false, true, true,
       [](const WorkspaceView& w) { return w.launcher_focus; }},
      {"the focused pane", false, false, true,
       [&](const WorkspaceView&) { return pane.read().focus_handle(); }},
      {"the view", false, false, false, [](const WorkspaceView& w) { return w.focus_handle; }},
  };
  window.build_frame();
  // Discards earlier redraws, so the last check covers restore_focus alone.
  redraws();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    act([&](WorkspaceView& w, auto&) {
      w.overlays.open(std::monostate{});
      if (c.confirm) w.overlays.open(PendingProjectDelete{.host = local_host_id()});
      if (c.launcher) w.overlays.open(LauncherMenu{});
      // Cleared first, so a pane focused by an earlier case cannot carry over.
      w.tab_strip.set_focused(std::nullopt);
      if (c.focused_pane) w.tab_strip.set_focused(*SessionId::parse("ses_a"));
    });
    // Called on the view without an act context. The final check shows no redraw of the view comes
    // of it.
    v().restore_focus(window);
    EXPECT_TRUE(window.is_focused(c.expected(v())));
  }
  EXPECT_FALSE(redrawn(view->id()));
}

TEST_F(WorkspaceViewTest, TheFrameIsWordZeroOfTheEffectiveTheme) {
  make_view();
  // The pixel sampled below, (640, 410), is the centre of this 1280 by 820 content area.
  window.set_content_size({1280, 820});
  window.set_appearance(Appearance::Light);
  EXPECT_EQ(pixel(640, 410), 0xffffffu);
  window.set_appearance(Appearance::Dark);
  EXPECT_EQ(pixel(640, 410), 0x12161fu);

  // From Auto under a dark window, the toggle makes light explicit and the next sample shows it.
  // Toggling again returns to dark.
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_appearance(window, cx); });
  EXPECT_EQ(pixel(640, 410), 0xffffffu);
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.toggle_appearance(window, cx); });
  EXPECT_EQ(pixel(640, 410), 0x12161fu);
}

TEST_F(WorkspaceViewTest, StatusLinesFromThePumpReachTheView) {
  // Keeps the event thread even though the daemon program cannot start, so the failure surfaces as
  // a status line.
  make_view(std::nullopt, true);
  // Nothing answers: the event thread reports the daemon offline through the pump.
  ASSERT_TRUE(wexl::testing::wait_until(
      [&] {
        // Advancing the manual UI executor runs the pump's queued work. Without this step the
        // status would never reach the view.
        fg->advance(std::chrono::milliseconds(8));
        return v().status_message.has_value();
      },
      30000));
  EXPECT_TRUE(v().status_message->starts_with("Daemon offline ("));

  // The line shown again (each failed reconnect reports it) redraws nothing; another one does.
  auto sink = workspace_sink_access(view->downgrade());
  const std::string shown = *v().status_message;
  redraws();
  // Setting the line already shown must not redraw, since each failed reconnect repeats it.
  sink.update([&](EventSink& s) { s.set_status(shown); });
  EXPECT_TRUE(redraws().empty());
  sink.update([&](EventSink& s) { s.set_status("Daemon disconnected"); });
  EXPECT_FALSE(redraws().empty());
  EXPECT_EQ(v().status_message, "Daemon disconnected");
}

// The daemon is stopped, not gone: its socket accepts but never answers. The view is built and
// drawn all the same, since nothing in either waits for it.
TEST(WorkspaceViewDaemon, AStoppedDaemonDoesNotHoldUpConstructionOrTheFirstFrame) {
  gui_app();
  wexl::testing::DaemonHome home;
  auto pid = home.start_daemon(wexl::testing::wexl_binary());
  ASSERT_TRUE(pid);
  // SIGSTOP freezes the daemon, so its socket accepts connections but never answers.
  ASSERT_EQ(::kill(*pid, SIGSTOP), 0);
  auto fg = std::make_shared<ManualExecutor>();
  auto bg = std::make_shared<BackgroundExecutor>();
  App app(fg, bg);
  Renderer renderer;
  WindowCore window(renderer);
  std::optional<Entity<WorkspaceView>> view;
  {
    WorkspaceOptions options;
    options.client.daemon_executable = wexl::testing::wexl_binary();
    view = WorkspaceView::create(app, WexlPaths::from_root(home.root()), options);
    set_root_view(window, *view);
    window.build_frame();
    // Both the first-frame focus and the layout completed while the daemon was frozen.
    EXPECT_TRUE(window.is_focused(view->read().focus_handle));
    EXPECT_TRUE(window.bounds_of("workspace"));
  }
  window.set_render(nullptr);
  ::kill(*pid, SIGCONT);
  release_view(view, *fg, *bg, [&] { home.stop_all(); });
}

// The event thread of a view that is gone ends when its stream does, though the UI thread runs
// nothing more: it neither reconnects nor starts a daemon for a window that no longer exists.
TEST(WorkspaceViewDaemon, ADroppedViewsEventThreadEndsWithItsStreamWithoutAnotherTurn) {
  gui_app();
  wexl::testing::DaemonHome home;
  ASSERT_TRUE(home.start_daemon(wexl::testing::wexl_binary()));
  auto fg = std::make_shared<ManualExecutor>();
  auto bg = std::make_shared<BackgroundExecutor>();
  App app(fg, bg);
  std::optional<Entity<WorkspaceView>> view;
  WorkspaceOptions options;
  options.client.daemon_executable = "/bin/false";  // a restart would fail, and be retried
  // No window is attached; the view runs on the app's executors alone.
  view = WorkspaceView::create(app, WexlPaths::from_root(home.root()), options);
  // The daemon relays a request to close the settings only once a window has subscribed.
  ASSERT_TRUE(wexl::testing::wait_until(
      [&] { return view->read().link.client.call(request::PaneSettings{.open = false}).has_value(); },
      60000));
  // The thread handles are captured before the view is dropped, so they can still be waited on
  // afterwards.
  const UiRpcClient::LinkThreads threads = view->read().link.client.link_threads();
  // Exactly one event thread, the one whose end is awaited below.
  ASSERT_EQ(threads.events.size(), 1u);

  // Dropping the view before stopping the daemon means the stream ends while no view is left to
  // reconnect for.
  view.reset();
  home.stop_all();
  EXPECT_TRUE(threads.events[0]->wait(std::chrono::seconds(60)))
      << "the event thread kept reconnecting for a view that is gone";
  // The background work is drained before the UI executor runs its queued tasks once. Any
  // reconnect or daemon start would have to come from those tasks.
  EXPECT_TRUE(bg->wait_idle(std::chrono::seconds(60)));
  fg->run_until_idle();
  // After both executors are idle, every link thread has ended, not only the event thread.
  EXPECT_TRUE(threads.wait_ended(std::chrono::seconds(60)));
}

}  // namespace
}  // namespace wexl::ui
