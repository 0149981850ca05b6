// The sidebar drawn on the offscreen platform: pixel samples at the rectangles the layout
// computed, and presses and keys dispatched through the window to its listeners.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/ui/app/git_work_tree.h"
#include "tests/ui/picture_files.h"
#include "tests/ui/views/layout_lookup.h"
#include "tests/ui/views/sidebar_fixture.h"
#include "ui/views/captioned_field.h"
#include "ui/views/project_group.h"

namespace wexl::ui::testing {
namespace {

bool contains_text(const Element* e, const std::string& t) {
  if (!e) return false;
  auto all = texts_in(*e);
  return std::find(all.begin(), all.end(), t) != all.end();
}

class SidebarView : public SidebarTest {
 protected:
  uint32_t word_of(size_t n) { return v().appearance.theme.words[n]; }

  // One local folder with two sessions, a second empty folder.
  void two_projects() {
    act([&](WorkspaceView& w, auto&) {
      w.link.snapshot.folders = {make_folder("alpha", "/src/alpha"),
                                 make_folder("beta", "/src/beta")};
      w.link.snapshot.sessions = {make_session("first", "/src/alpha"),
                                  make_session("second", "/src/alpha")};
    });
  }
  const SessionSummary& session(size_t i) { return v().link.snapshot.sessions[i]; }
  std::string row(size_t i) { return "row-" + session(i).id.str(); }
};

TEST_F(SidebarView, ColumnRowsAndMarksArePaintedInTheirWords) {
  two_projects();
  act([&](WorkspaceView& w, auto&) {
    w.tab_strip.set_focused(w.link.snapshot.sessions[0].id);
    w.link.snapshot.sessions[1].attention = AttentionState::needs_input;
  });
  auto side = bounds("sidebar");
  ASSERT_TRUE(side);
  EXPECT_EQ(side->width, 264);
  EXPECT_EQ(pixel(100, 600), word_of(2));
  EXPECT_EQ(pixel(263, 600), word_of(7));

  auto selected = bounds(row(0));
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->height, 28);
  // The right padding of the row, beside its invisible close button.
  EXPECT_EQ(pixel(selected->right() - 3, selected->y + 14), word_of(6));

  auto other = bounds(row(1));
  ASSERT_TRUE(other);
  // The dot sits in the 16 px mark box left of the 20 px close button.
  EXPECT_EQ(pixel(other->right() - 6 - 20 - 2 - 8, other->y + 14), word_of(14));
  EXPECT_EQ(pixel(other->right() - 3, other->y + 14), word_of(2));
  // Under the pointer both rows take word 4, the selected one too.
  window.mouse_move({other->x + 40, other->y + 14}, {});
  EXPECT_EQ(pixel(other->right() - 3, other->y + 14), word_of(4));
  window.mouse_move({selected->x + 40, selected->y + 14}, {});
  EXPECT_EQ(pixel(selected->right() - 3, selected->y + 14), word_of(4));
}

TEST_F(SidebarView, RowsIndentByDepthAndShowExitedSessions) {
  act([&](WorkspaceView& w, auto&) {
    std::vector<SessionSummary> chain;
    for (int i = 0; i < 6; ++i) {
      SessionSummary s = make_session("s" + std::to_string(i), "/p");
      if (i > 0) s.parent_session_id = chain.back().id;
      chain.push_back(s);
    }
    chain[2].lifecycle = session_lifecycle::Exited{1};
    chain[2].attention = AttentionState::unread_result;
    w.link.snapshot.sessions = chain;
  });
  float group_left = bounds(row(0))->x;
  for (size_t i = 0; i < 6; ++i) {
    // The title starts at the row's left padding: 8 + 14 per level, at most 4 levels.
    const Element* r = element(row(i));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->style.padding.left, 8 + 14 * std::min<size_t>(i, 4)) << i;
    EXPECT_EQ(bounds(row(i))->x, group_left);
  }
  EXPECT_TRUE(contains_text(element(row(2)), "s2 (exited)"));
  EXPECT_TRUE(contains_text(element(row(2)), "✓"));
  // Every row has its close button, invisible until the row is under the pointer.
  const Element* close = element("row-x-" + session(2).id.str());
  ASSERT_TRUE(close);
  EXPECT_EQ(close->style.opacity, 0);
}

// A session title or a folder name with line breaks, a tab, a right-to-left override or a
// character that draws nothing draws on the one line of its row, those characters as visible
// escapes: every box of the sidebar stands where it stands for a plain title.
TEST_F(SidebarView, TitlesAndNamesFromOutsideStayOnTheirLine) {
  auto layout = [&](const std::string& folder, const std::string& title) {
    act([&](WorkspaceView& w, auto&) {
      w.link.snapshot.folders = {make_folder(folder, "/src/alpha")};
      w.link.snapshot.sessions = {make_session(title, "/src/alpha"),
                                  make_session("second", "/src/alpha")};
    });
    std::vector<Rect> boxes;
    for (const std::string& id :
         {std::string("proj-hdr-0"), row(0), row(1), std::string("proj-new-ses-0")}) {
      std::optional<Rect> at = bounds(id);
      EXPECT_TRUE(at) << id;
      boxes.push_back(at.value_or(Rect{}));
    }
    return boxes;
  };
  const std::vector<Rect> plain = layout("plain", "plain");
  struct Case {
    std::string raw, shown;
  } cases[] = {
      {"line1\nline2\r\nline3", "line1\\nline2\\r\\nline3"},
      {"T1\nT2\r\nT3\tTAB", "T1\\nT2\\r\\nT3\\tTAB"},
      {"\u202Eevil", "\\u{202e}evil"},
      {"\u202ERTL-override-txt.exe\u200F", "\\u{202e}RTL-override-txt.exe\\u{200f}"},
      // Characters that draw nothing, which would make the title pass for "snap6".
      {"sn\u200Bap6", "sn\\u{200b}ap6"},
      {"\uFEFFsnap6\u00AD", "\\u{feff}snap6\\u{ad}"},
      {"sn\u200Dap6", "sn\\u{200d}ap6"},
      {"de\u034Fploy\u3164", "de\\u{34f}ploy\\u{3164}"},
      {"snap\uFE0F6", "snap\\u{fe0f}6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(layout(c.raw, c.raw), plain);
    EXPECT_TRUE(contains_text(element(row(0)), c.shown));
    EXPECT_TRUE(contains_text(element("proj-hdr-0"), c.shown));
    const LayoutBox* row_box = laid_out_box(*window.root(), window.root_box(), row(0));
    ASSERT_TRUE(row_box);
    // The title's box inside the row's (the title and the row's end), drawn in one line.
    const LayoutBox& title = row_box->children.at(0).children.at(0);
    EXPECT_EQ(title.lines, std::vector<std::string>{c.shown});
  }
}

TEST_F(SidebarView, TheFilterFieldLooksFocusedOnlyWithFocus) {
  two_projects();
  auto field = bounds("sidebar-search");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->height, 30);
  EXPECT_EQ(field->x, 8);
  EXPECT_TRUE(contains_text(element("sidebar-search"), "Search…"));
  EXPECT_TRUE(contains_text(element("sidebar-search"), "⌘K"));
  EXPECT_EQ(pixel(field->x + field->width / 2, field->y), word_of(7));

  window.focus(v().sidebar_filter_focus);
  EXPECT_EQ(pixel(field->x + field->width / 2, field->y), word_of(11));
  EXPECT_EQ(pixel(field->right() - 3, field->y + 15), word_of(0));
  EXPECT_TRUE(contains_text(element("sidebar-search"), "Filter projects & sessions…"));
  EXPECT_TRUE(contains_text(element("sidebar-search"), "Esc"));
  EXPECT_FALSE(bounds("btn-clear-search"));

  act([](WorkspaceView& w, auto&) { w.sidebar_filter = "  "; });
  // White space is shown and clearable, but filters nothing.
  EXPECT_TRUE(bounds("btn-clear-search"));
  EXPECT_TRUE(bounds("proj-new-ses-0"));
}

TEST_F(SidebarView, ACollapsedGroupIsItsHeaderAlone) {
  two_projects();
  auto header = bounds("proj-hdr-0");
  ASSERT_TRUE(header);
  EXPECT_TRUE(bounds(row(0)));
  EXPECT_TRUE(bounds("proj-new-ses-0"));
  EXPECT_EQ(element("proj-collapse-0")->style.opacity, 0);

  act([](WorkspaceView& w, auto&) {
    w.projects.collapsed_projects.insert("hst_local:/src/alpha");
  });
  EXPECT_FALSE(bounds(row(0)));
  EXPECT_FALSE(bounds("proj-new-ses-0"));
  EXPECT_EQ(element("proj-collapse-0")->style.opacity, 1);
  // The next header follows straight below.
  EXPECT_EQ(bounds("proj-hdr-1")->y, header->bottom() + 4);
  // Below the collapsed header the column is the sidebar's background, no bordered list.
  EXPECT_EQ(pixel(24, header->bottom() + 2), word_of(2));
}

TEST_F(SidebarView, EmptyStatesAndPinnedSection) {
  EXPECT_TRUE(contains_text(element("btn-empty-add-folder"), "+ Add a local or SSH folder"));
  act([](WorkspaceView& w, auto&) { w.sidebar_filter = " "; });
  EXPECT_TRUE(contains_text(element("btn-empty-add-folder"), "No matching projects or chats"));

  act([](WorkspaceView& w, auto&) {
    w.sidebar_filter.clear();
    w.link.snapshot.folders = {make_folder("a", "/a"), make_folder("b", "/b"),
                               make_folder("c", "/c")};
    w.projects.pinned_projects = {"hst_local:/c"};
  });
  const Element* list = element("sidebar-projects-scroll");
  EXPECT_TRUE(contains_text(list, "Pinned"));
  // Indices run over the pinned group first and continue over the others.
  EXPECT_TRUE(contains_text(element("proj-hdr-0"), "c"));
  EXPECT_TRUE(contains_text(element("proj-hdr-1"), "a"));
  EXPECT_TRUE(contains_text(element("proj-hdr-2"), "b"));
  EXPECT_FALSE(bounds("btn-empty-add-folder"));
}

TEST_F(SidebarView, GroupsShowTheirHostAndSubtitle) {
  act([](WorkspaceView& w, auto&) {
    w.link.snapshot.targets = {{.id = *HostId::parse("hst_box"),
                                .display_name = "Build box",
                                .target = target_kind::Ssh{"box"},
                                .availability = host_availability::Available{}}};
    w.link.snapshot.folders = {make_folder("app", "/w/work/app"),
                               make_folder("app", "/w/play/app", *HostId::parse("hst_box"))};
  });
  const Element* local = element("proj-hdr-0");
  EXPECT_TRUE(contains_text(local, "work"));
  EXPECT_FALSE(contains_text(local, "Local Mac"));
  const Element* remote = element("proj-hdr-1");
  EXPECT_TRUE(contains_text(remote, "play"));
  EXPECT_TRUE(contains_text(remote, "Build box"));
}

TEST_F(SidebarView, ALocalProjectWithAnAvatarShowsAWhiteBox) {
  two_projects();
  act([](WorkspaceView& w, auto&) {
    w.projects.project_avatars["/src/alpha"] = "/nowhere/avatar.png";
  });
  auto header = bounds("proj-hdr-0");
  ASSERT_TRUE(header);
  const Point centre{header->x + 8 + 8, header->y + 15};
  // The image cannot be read, so the white background shows, also once its read has ended.
  EXPECT_EQ(pixel(centre.x, centre.y), 0xFFFFFFu);
  ASSERT_TRUE(renderer.wait_for_decodes(std::chrono::seconds(60)));
  fg->run_until_idle();
  EXPECT_EQ(pixel(centre.x, centre.y), 0xFFFFFFu);

  // A picture on disk shows in the box once it has been decoded and the box repainted.
  const std::string picture =
      write_solid_png(state.path() / "avatars" / "octo.png", 64, 64, 0x3366CC);
  act([&](WorkspaceView& w, auto&) { w.projects.project_avatars["/src/alpha"] = picture; });
  EXPECT_EQ(pixel(centre.x, centre.y), 0xFFFFFFu);
  bool repainted = false;
  window.set_invalidate([&] { repainted = true; });
  ASSERT_TRUE(fg->run_until([&] { return repainted; }, std::chrono::seconds(60)));
  EXPECT_EQ(pixel(centre.x, centre.y), 0x3366CCu);
}

TEST_F(SidebarView, ACachedFileThatIsNoPictureIsRemovedAndTheRepositoryIconDrawn) {
  // Noise behind a picture's signature in the owner's cache file; the download fails.
  wexl::testing::TempDir work;
  const std::string repo = make_git_work_tree(work.path() / "app", "git@github.com:octo/app.git");
  const std::string plain = make_git_work_tree(work.path() / "plain");
  const auto cached = state.path() / "avatars" / "octo.png";
  std::filesystem::create_directories(cached.parent_path());
  std::ofstream(cached, std::ios::binary)
      << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(4096, '\x5a');
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.link.snapshot.folders = {make_folder("app", repo), make_folder("plain", plain)};
    w.refresh_project_avatars(cx);
  });
  ASSERT_TRUE(fg->run_until([&] { return v().projects.git_repo_dirs.size() == 2; },
                            std::chrono::seconds(60)));
  EXPECT_FALSE(std::filesystem::exists(cached));
  EXPECT_TRUE(v().projects.project_avatars.empty());

  // Both headers draw the same repository icon, and no white picture box.
  auto first = bounds("proj-hdr-0"), second = bounds("proj-hdr-1");
  ASSERT_TRUE(first && second);
  bool inked = false;
  for (int dy = 7; dy < 23; ++dy) {
    for (int dx = 8; dx < 24; ++dx) {
      uint32_t a = pixel(first->x + dx, first->y + dy);
      ASSERT_EQ(a, pixel(second->x + dx, second->y + dy)) << dx << "," << dy;
      EXPECT_NE(a, 0xFFFFFFu);
      inked = inked || a != pixel(first->x + 2, first->y + dy);
    }
  }
  EXPECT_TRUE(inked) << "an icon is drawn";
}

TEST_F(SidebarView, CaptionedFieldPutsTheCaptionAboveTheField) {
  WindowCore form{renderer};
  form.set_render([](WindowCore&) {
    return div(
        {.padding = all_sides(10)},
        captioned_field("Start Hook (optional)",
                        div({.height = px(20), .background = rgb(0x00FF00)}).with_id("f"), 0xFF0000)
            .with_id("captioned"));
  });
  form.build_frame();
  auto whole = form.bounds_of("captioned");
  auto field = form.bounds_of("f");
  ASSERT_TRUE(whole && field);
  EXPECT_EQ(whole->bottom(), field->bottom());
  EXPECT_GE(field->y - whole->y, 4 + 11);
  auto image = renderer.render(form);
  bool red = false;
  for (int x = 10; x < 100 && !red; ++x) {
    for (int y = static_cast<int>(whole->y); y < field->y - 4; ++y) {
      red = red || (image.at(x, y) & 0xffffff) == 0xFF0000;
    }
  }
  EXPECT_TRUE(red) << "the caption is drawn in its colour above the field";
}

TEST_F(SidebarView, TheMenuButtonOpensClosesAndMovesTheMenu) {
  two_projects();
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(LauncherMenu{});
    w.overlays.open(SettingsOpen{});
  });
  auto button = bounds("proj-menu-0");
  ASSERT_TRUE(button);
  press("proj-menu-0");
  ASSERT_TRUE(v().overlays.get<ProjectMenu>());
  EXPECT_EQ(v().overlays.get<ProjectMenu>()->path, "/src/alpha");
  EXPECT_EQ(v().overlays.get<ProjectMenu>()->name, "alpha");
  EXPECT_EQ(v().overlays.get<ProjectMenu>()->session_ids,
            (std::vector<SessionId>{session(0).id, session(1).id}));
  EXPECT_EQ(v().overlays.get<ProjectMenu>()->anchor_y, button->y + button->height / 2 + 10);
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_EQ(v().projects.collapsed_projects.size(), 0u);

  press("proj-menu-0");
  EXPECT_FALSE(v().overlays.get<ProjectMenu>());

  press("proj-menu-0");
  press("proj-menu-1");
  ASSERT_TRUE(v().overlays.get<ProjectMenu>());
  EXPECT_EQ(v().overlays.get<ProjectMenu>()->path, "/src/beta");

  // A right press on the header of the open menu's project moves the menu.
  auto header = bounds("proj-hdr-1");
  press_at({header->x + 40, header->y + 5}, MouseButton::Right);
  ASSERT_TRUE(v().overlays.get<ProjectMenu>());
  EXPECT_EQ(v().overlays.get<ProjectMenu>()->anchor_x, header->x + 40);
  EXPECT_EQ(v().overlays.get<ProjectMenu>()->anchor_y, header->y + 9);
  // While open, the header keeps its hover background and the menu button shows.
  EXPECT_EQ(element("proj-menu-1")->style.opacity, 1);
  EXPECT_EQ(pixel(header->x + 100, header->y + 15), word_of(4));
}

TEST_F(SidebarView, NewSessionRowAsksForTheLauncherAt270) {
  struct Case {
    MouseButton button;
    bool control;
    bool force;
  };
  for (const Case& c : std::initializer_list<Case>{{MouseButton::Left, false, false},
                                                   {MouseButton::Left, true, true},
                                                   {MouseButton::Right, false, true}}) {
    MouseEvent e{.button = c.button, .position = {33, 400}, .modifiers = {.control = c.control}};
    NewSessionPress p = new_session_press(e);
    EXPECT_EQ(p.force_menu, c.force);
    EXPECT_EQ(p.at, (Point{270, 394}));
  }

  two_projects();
  EXPECT_EQ(pixel(bounds("proj-new-ses-0")->right() - 3, bounds("proj-new-ses-0")->y + 13),
            word_of(2));
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(LauncherMenu{.host = local_host_id(), .dir = "/src/beta"});
  });
  auto beta = bounds("proj-new-ses-1");
  EXPECT_EQ(pixel(beta->right() - 3, beta->y + 13), word_of(6));
  auto alpha = bounds("proj-new-ses-0");
  EXPECT_EQ(pixel(alpha->right() - 3, alpha->y + 13), word_of(2));
  // With nothing starred the press opens the launcher, which takes the keys.
  act([](WorkspaceView& w, auto&) { w.overlays.close(OverlayKind::Launcher); });
  window.focus(v().sidebar_filter_focus);
  press("proj-new-ses-0");
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_TRUE(window.is_focused(v().launcher_focus));
  // With a terminal starred it starts one and leaves the focus alone; the press stops, so the
  // sidebar root does not take the focus back from the filter either.
  act([](WorkspaceView& w, auto&) {
    w.overlays.close(OverlayKind::Launcher);
    w.starred_session = starred::Terminal{};
  });
  window.focus(v().sidebar_filter_focus);
  press("proj-new-ses-0");
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_TRUE(window.is_focused(v().sidebar_filter_focus));
}

TEST_F(SidebarView, RowPressGivesFocusBackAndCloseStops) {
  two_projects();
  window.focus(v().sidebar_filter_focus);
  press("row-x-" + session(0).id.str());
  EXPECT_TRUE(window.is_focused(v().sidebar_filter_focus));
  EXPECT_FALSE(v().tab_strip.focused());
  press(row(1));
  EXPECT_EQ(v().tab_strip.focused(), session(1).id);
  EXPECT_FALSE(window.is_focused(v().sidebar_filter_focus));
}

TEST_F(SidebarView, FilterKeys) {
  two_projects();
  press("sidebar-search");
  ASSERT_TRUE(window.is_focused(v().sidebar_filter_focus));

  EXPECT_TRUE(key("é", "é"));
  EXPECT_TRUE(key("space", " "));
  EXPECT_EQ(v().sidebar_filter, "é ");
  EXPECT_TRUE(key("backspace"));
  EXPECT_TRUE(key("backspace"));
  EXPECT_EQ(v().sidebar_filter, "");
  EXPECT_TRUE(key("backspace"));
  // A composed character comes from the input method; its pre-edit shows, then its commit.
  window.set_preedit("\u00b4");
  EXPECT_TRUE(contains_text(element("sidebar-search"), "\u00b4"));
  EXPECT_TRUE(window.text_input({"\u00e1"}));
  window.set_preedit("");
  EXPECT_EQ(v().sidebar_filter, "\u00e1");
  EXPECT_TRUE(key("backspace"));
  EXPECT_TRUE(key("f", "f"));

  // ⌘V appends the trimmed clipboard text; with no text it changes nothing but still stops.
  window.set_clipboard_reader([] { return std::optional<std::string>("  ir\n"); });
  EXPECT_TRUE(key("v", "", {.platform = true}));
  EXPECT_EQ(v().sidebar_filter, "fir");
  window.set_clipboard_reader([] { return std::optional<std::string>(); });
  EXPECT_TRUE(key("v", "", {.platform = true}));
  EXPECT_EQ(v().sidebar_filter, "fir");

  // A shortcut travels on to the window.
  EXPECT_FALSE(key("k", "", {.platform = true}));
  EXPECT_FALSE(key("up"));
  EXPECT_EQ(v().sidebar_filter, "fir");

  // Only the matching session stays, and no New session row is drawn.
  EXPECT_TRUE(bounds(row(0)));
  EXPECT_FALSE(bounds(row(1)));
  EXPECT_FALSE(bounds("proj-new-ses-0"));

  // Enter selects the match, keeps the text and gives the focus back.
  EXPECT_TRUE(key("enter"));
  EXPECT_EQ(v().sidebar_filter, "fir");
  EXPECT_EQ(v().tab_strip.focused(), session(0).id);
  EXPECT_FALSE(window.is_focused(v().sidebar_filter_focus));
  act([](WorkspaceView& w, auto&) { w.tab_strip.set_focused(std::nullopt); });

  press("sidebar-search");
  act([](WorkspaceView& w, auto&) { w.sidebar_filter = "no such thing"; });
  EXPECT_TRUE(key("enter"));
  EXPECT_FALSE(v().tab_strip.focused());
  EXPECT_TRUE(window.is_focused(v().focus_handle));

  press("sidebar-search");
  EXPECT_TRUE(key("escape"));
  EXPECT_EQ(v().sidebar_filter, "");
  EXPECT_TRUE(window.is_focused(v().focus_handle));
}

TEST_F(SidebarView, PressesInAndAroundTheFilter) {
  two_projects();
  // A press anywhere in the sidebar gives the focus back from the filter; in the filter it stays.
  press("sidebar-search");
  press("sidebar-search");
  EXPECT_TRUE(window.is_focused(v().sidebar_filter_focus));
  press_at({130, 700});
  EXPECT_TRUE(window.is_focused(v().focus_handle));

  act([](WorkspaceView& w, auto&) { w.sidebar_filter = "xyz"; });
  press("btn-clear-search");
  EXPECT_EQ(v().sidebar_filter, "");
  EXPECT_TRUE(window.is_focused(v().sidebar_filter_focus));
}

TEST_F(SidebarView, SettingsCogAndSidebarToggle) {
  two_projects();
  act([](WorkspaceView& w, auto&) {
    w.overlays.open(ProjectMenu{.host = local_host_id(), .path = "/src/alpha"});
    w.overlays.open(LauncherMenu{});
    w.settings.status = SettingsStatus{};
  });
  auto cog = bounds("btn-settings-cog");
  ASSERT_TRUE(cog);
  EXPECT_EQ(pixel(cog->x + 2, cog->y + 2), word_of(2));
  press("btn-settings-cog");
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_FALSE(v().overlays.get<ProjectMenu>());
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_FALSE(v().settings.status);
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
  window.mouse_move({600, 600}, {});
  EXPECT_EQ(pixel(cog->x + 2, cog->y + 2), word_of(6));
  press("btn-settings-cog");
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));

  ASSERT_TRUE(bounds("btn-collapse-sidebar"));
  press("btn-collapse-sidebar");
  EXPECT_FALSE(v().appearance.sidebar_visible);
}

TEST_F(SidebarView, ReauthButtonOnlyForTheActiveHostsExpiredTarget) {
  auto aws = [](const char* id, const char* profile) {
    return TargetSummary{.id = *HostId::parse(id),
                         .display_name = id,
                         .target = target_kind::Command{.alias = "aws"},
                         .availability = host_availability::SsoExpired{profile}};
  };
  act([&](WorkspaceView& w, auto&) {
    w.link.snapshot.targets = {aws("hst_one", "dev"), aws("hst_two", "prod")};
  });
  EXPECT_FALSE(bounds("btn-reauth-sso"));
  act([](WorkspaceView& w, auto&) { w.projects.active_host = *HostId::parse("hst_two"); });
  EXPECT_TRUE(contains_text(element("btn-reauth-sso"), "Re-auth AWS (prod)"));
  act([](WorkspaceView& w, auto&) { w.status_message = "something happened"; });
  EXPECT_TRUE(contains_text(element("sidebar-status"), "something happened"));
}

}  // namespace
}  // namespace wexl::ui::testing
