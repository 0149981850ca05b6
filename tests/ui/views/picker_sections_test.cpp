// The folder picker's sections in the window on the offscreen platform: the provider chips'
// presses step by step, host dots by availability, the highlighted recent and directory rows,
// the buttons that show only on hover or highlight, the browser's one body, a recent folder's
// avatar, and what each press on a row, crumb or button does.

#include <gtest/gtest.h>

#include "support/process_util.h"
#include "tests/ui/picture_files.h"
#include "tests/ui/views/frame_fixture.h"
#include "tests/ui/views/pixel_math.h"
#include "ui/assets/wexl_assets.h"

namespace wexl::ui::picker_sections_test {
namespace {

constexpr Modifiers kCmd{.platform = true};

HostId hid(const char* id) { return *HostId::parse(id); }

TargetSummary ssh(const char* id, std::string alias, HostAvailability availability = {}) {
  TargetSummary t;
  t.id = hid(id);
  t.display_name = id;
  t.target = target_kind::Ssh{std::move(alias), std::nullopt};
  t.availability = std::move(availability);
  return t;
}

TargetSummary command(const char* id, std::string exec, std::optional<std::string> start,
                      std::optional<std::string> cwd = std::nullopt) {
  TargetSummary t;
  t.id = hid(id);
  t.display_name = id;
  t.target = target_kind::Command{id, std::move(exec), "sh", std::move(start), std::nullopt};
  t.default_cwd = std::move(cwd);
  return t;
}

DirEntryInfo dir(std::string name, bool git = false) {
  return DirEntryInfo{name, "/w/" + name, true, git};
}

class PickerSections : public FrameTest {
 protected:
  PickerSections() : home("HOME", state.path().string()) {
    renderer.set_assets(std::make_shared<WexlAssets>());
  }

  // Opens the picker over a finished listing of /w.
  void open(std::vector<DirEntryInfo> entries = {dir("alpha"), dir("beta", true), dir("gamma")}) {
    EXPECT_TRUE(key("o", kCmd));
    ASSERT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
    act([&](WorkspaceView& w, auto&) {
      ++w.folder_picker.generation;  // the listing the opening asked for is dropped
      w.folder_picker.path = "/w";
      w.folder_picker.entries = std::move(entries);
      w.folder_picker.loading = false;
    });
  }
  void add_targets(std::vector<TargetSummary> targets) {
    act([&](WorkspaceView& w, auto&) {
      for (TargetSummary& t : targets) w.link.snapshot.targets.push_back(std::move(t));
    });
  }
  void set_recent(std::vector<RecentFolderEntry> recent) {
    act([&](WorkspaceView& w, auto&) { w.projects.recent_folders = std::move(recent); });
  }

  // The background at the left end of a row, inside its padding.
  uint32_t row_background(const std::string& id) {
    Rect r = bounds(id);
    return pixel(r.x + 4, r.y + r.height / 2);
  }
  uint32_t word(size_t n) const { return v().appearance.theme.words[n]; }
  std::vector<std::string> texts_of(const std::string& id) {
    window.build_frame();
    std::vector<std::string> out;
    collect(find(*window.root(), id), out);
    return out;
  }
  static void collect(const Element* e, std::vector<std::string>& out) {
    if (!e) return;
    if (e->kind == ElementKind::Text) out.push_back(e->content);
    for (const Element& c : e->children) collect(&c, out);
  }
  // Of the pixels in `r`, the one that differs most from `background`: the core of a glyph.
  uint32_t ink(const Rect& r, uint32_t background) {
    window.build_frame();
    auto image = renderer.render(window);
    uint32_t best = background;
    for (int y = int(r.y); y < int(r.bottom()); ++y) {
      for (int x = int(r.x); x < int(r.right()); ++x) {
        uint32_t p = image.at(x, y) & 0xffffff;
        if (pixels::distance(p, background) > pixels::distance(best, background)) best = p;
      }
    }
    return best;
  }
  // Whether a glyph in `colour` is drawn in `r` over `background`.
  bool inked(const Rect& r, uint32_t colour, uint32_t background) {
    uint32_t p = ink(r, background);
    return pixels::distance(p, colour) * 2 < pixels::distance(colour, background);
  }
  void hover(const std::string& id) {
    Rect r = bounds(id);
    window.mouse_move({r.x + r.width / 2, r.y + r.height / 2}, {});
    window.build_frame();
  }

  wexl::testing::ScopedEnv home;
};

TEST_F(PickerSections, ChipPressesFollowTheProvidersHosts) {
  add_targets({ssh("hst_a1", "aws-a1"), ssh("hst_a2", "aws-a2"), ssh("hst_a3", "aws-a3"),
               command("hst_dock", "docker exec -i box sh", std::nullopt, "/app")});
  act([](WorkspaceView& w, auto&) {
    for (TargetSummary& t : w.link.snapshot.targets) {
      if (t.id == local_host_id()) t.default_cwd = "/mac";
    }
  });
  open();
  EXPECT_EQ(texts_of("pick-prov-AWS"), std::vector<std::string>{"AWS · 3"});
  EXPECT_EQ(texts_of("pick-prov-Docker"), std::vector<std::string>{"Docker"});
  EXPECT_TRUE(shown("pick-prov-This Mac"));
  EXPECT_TRUE(shown("pick-prov-connect"));
  EXPECT_FALSE(shown("pick-prov-SSH"));

  struct Step {
    const char* press;
    ProviderBrand brand;
    bool show_hosts;
    const char* host;
    const char* path;
    bool lists;  // a new listing was asked for
    bool panel;
    bool switch_button;
  };
  const Step steps[] = {
      // Three AWS hosts and the picker on this machine: the panel opens, a second press keeps it.
      {"pick-prov-AWS", ProviderBrand::Aws, true, "hst_local", "/w", false, true, false},
      {"pick-prov-AWS", ProviderBrand::Aws, true, "hst_local", "/w", false, true, false},
      {"pick-host-hst_a2", ProviderBrand::Aws, false, "hst_a2", "~", true, false, true},
      // Browsing one of them: "Switch" opens the panel, the chip then toggles it.
      {"btn-picker-switch-host", ProviderBrand::Aws, true, "hst_a2", "~", false, true, false},
      {"pick-prov-AWS", ProviderBrand::Aws, false, "hst_a2", "~", false, false, true},
      {"pick-prov-AWS", ProviderBrand::Aws, true, "hst_a2", "~", false, true, false},
      // One Docker host: straight to it, in its default directory; again only repaints.
      {"pick-prov-Docker", ProviderBrand::Docker, false, "hst_dock", "/app", true, false, false},
      {"pick-prov-Docker", ProviderBrand::Docker, false, "hst_dock", "/app", false, false, false},
      {"pick-prov-This Mac", ProviderBrand::Local, false, "hst_local", "/mac", true, false, false},
      {"pick-prov-This Mac", ProviderBrand::Local, false, "hst_local", "/mac", false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.press << " to " << s.host);
    window.focus(v().focus_handle);
    uint64_t generation = v().folder_picker.generation;
    press(s.press);
    EXPECT_EQ(v().folder_picker.brand, s.brand);
    EXPECT_EQ(v().folder_picker.show_hosts, s.show_hosts);
    EXPECT_EQ(v().folder_picker.host, hid(s.host));
    EXPECT_EQ(v().folder_picker.path, s.path);
    EXPECT_EQ(v().folder_picker.generation, s.lists ? generation + 1 : generation);
    EXPECT_EQ(v().folder_picker.selected, 0u);
    EXPECT_TRUE(window.is_focused(v().folder_picker.filter_focus));
    EXPECT_EQ(shown("picker-provider-hosts-scroll"), s.panel);
    EXPECT_EQ(shown("btn-picker-switch-host"), s.switch_button);
    EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
  }
}

TEST_F(PickerSections, HostRowsShowAvailabilityAndTheFilterCanLeaveNone) {
  add_targets({ssh("hst_a1", "aws-a1"), ssh("hst_a2", "aws-a2", host_availability::Available{}),
               ssh("hst_a3", "aws-a3", host_availability::Unreachable{"down"}),
               ssh("hst_a4", "aws-a4", host_availability::SsoExpired{"dev"})});
  open();
  press("pick-prov-AWS");
  const std::pair<const char*, size_t> dots[] = {{"pick-host-hst_a1", 10},
                                                 {"pick-host-hst_a2", 13},
                                                 {"pick-host-hst_a3", 15},
                                                 {"pick-host-hst_a4", 14}};
  for (const auto& [id, dot_word] : dots) {
    Rect r = bounds(id);
    EXPECT_EQ(pixel(r.x + 10 + 3, r.y + r.height / 2), word(dot_word)) << id;
  }
  // The first row is the keyboard's while the list is visible.
  EXPECT_EQ(row_background("pick-host-hst_a1"), word(6));
  EXPECT_EQ(row_background("pick-host-hst_a2"), word(0));
  // The recent folders and the browser give way to the host list.
  EXPECT_FALSE(shown("btn-dir-up"));

  for (char c : std::string("zzz")) key(std::string(1, c));
  EXPECT_FALSE(shown("pick-host-hst_a1"));
  EXPECT_EQ(texts_of("picker-provider-hosts-scroll"),
            std::vector<std::string>{"No matching hosts for this provider."});
}

TEST_F(PickerSections, RecentRowsHighlightRevealTheirRemoveButtonAndOpenOrForget) {
  add_targets({ssh("hst_box", "box")});
  act([&](WorkspaceView& w, auto&) {
    FolderSummary saved;
    saved.id = *FolderId::parse("fld_s");
    saved.cwd = state.path().string() + "/code/app";
    w.link.snapshot.folders.push_back(saved);
  });
  const RecentFolderEntry app{local_host_id(), state.path().string() + "/code/app"};
  const RecentFolderEntry srv{hid("hst_box"), "/srv/api"};
  set_recent({app, srv, app});
  open();

  EXPECT_EQ(texts_of("recent-entry-0"), (std::vector<std::string>{"app", "~/code/app", "Saved"}));
  EXPECT_EQ(texts_of("recent-entry-1"), (std::vector<std::string>{"api", "/srv/api", "hst_box"}));
  EXPECT_EQ(row_background("recent-entry-0"), word(6));
  EXPECT_EQ(row_background("recent-entry-1"), word(3));
  // The directory rows follow: with three recent rows, row 3 is the first folder.
  act([](WorkspaceView& w, auto&) { w.folder_picker.selected = 3; });
  EXPECT_EQ(row_background("recent-entry-0"), word(3));
  EXPECT_EQ(row_background("dir-entry-0"), word(6));
  EXPECT_EQ(row_background("dir-entry-1"), word(3));

  // The × shows only while the pointer is over its row.
  Rect x = bounds("recent-rm-1");
  window.mouse_move({5, 5}, {});
  EXPECT_EQ(ink(x, word(3)), word(3));
  hover("recent-entry-1");
  EXPECT_TRUE(inked(x, word(10), word(5))) << std::hex << ink(x, word(5));
  EXPECT_EQ(ink(bounds("recent-rm-0"), word(3)), word(3));

  // The × forgets every equal entry and the picker stays; nothing is opened.
  press("recent-rm-0");
  EXPECT_EQ(v().projects.recent_folders, std::vector<RecentFolderEntry>{srv});
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_EQ(v().projects.active_host, local_host_id());

  // A press on a row opens it and closes the picker.
  press("recent-entry-0");
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_EQ(v().projects.active_host, hid("hst_box"));
  EXPECT_EQ(v().projects.recent_folders.front(), srv);
  EXPECT_TRUE(window.is_focused(v().focus_handle));
}

TEST_F(PickerSections, ALocalRecentRowShowsItsAvatarElseARepositoryOrFolderIcon) {
  const std::string root = state.path().string();
  const std::string picture =
      wexl::ui::testing::write_solid_png(state.path() / "pics" / "a.png", 32, 32, 0x33AA55);
  act([&](WorkspaceView& w, auto&) {
    w.projects.project_avatars[root + "/pictured"] = picture;
    w.projects.git_repo_dirs.insert(root + "/repo");
  });
  set_recent({{local_host_id(), root + "/pictured"}, {local_host_id(), root + "/repo"}});
  open();
  Rect row = bounds("recent-entry-0");
  Point icon{row.x + 10 + 8, row.y + row.height / 2};
  bool repainted = false;
  window.set_invalidate([&] { repainted = true; });
  pixel(icon.x, icon.y);
  ASSERT_TRUE(fg->run_until([&] { return repainted; }, std::chrono::seconds(60)));
  EXPECT_EQ(pixel(icon.x, icon.y), 0x33AA55u);
  // Round it, the box's white margin.
  EXPECT_EQ(pixel(row.x + 10, row.y + row.height / 2), 0xFFFFFFu);
  window.set_invalidate(nullptr);
  // No avatar: the repository icon in word 11.
  Rect repo = bounds("recent-entry-1");
  EXPECT_TRUE(inked({repo.x + 10, repo.y + 8, 14, 14}, word(11), word(3)))
      << std::hex << ink({repo.x + 10, repo.y + 8, 14, 14}, word(3));
}

TEST_F(PickerSections, TheOpenButtonOfADirectoryRowShowsOnHoverOrHighlight) {
  open();
  auto button_face = [&](int i) {
    Rect b = bounds("dir-open-" + std::to_string(i));
    return pixel(b.x + 3, b.y + b.height / 2);
  };
  window.mouse_move({5, 5}, {});
  EXPECT_EQ(button_face(0), word(0));  // row 0 is highlighted
  EXPECT_EQ(button_face(1), word(3));
  hover("dir-entry-1");
  EXPECT_EQ(button_face(1), word(0));
  EXPECT_EQ(row_background("dir-entry-1"), word(5));
  // Repositories carry the badge.
  EXPECT_EQ(texts_of("dir-entry-1"), (std::vector<std::string>{"beta", "git", "Open"}));
  EXPECT_EQ(texts_of("dir-entry-0"), (std::vector<std::string>{"alpha", "Open"}));
}

// Only the rows in view are built, but the list scrolls and reveals as though all were.
TEST_F(PickerSections, AListingOfThousandsScrollsAndRevealsAsIfEveryRowWereBuilt) {
  std::vector<DirEntryInfo> many;
  for (int i = 0; i < 2000; ++i) many.push_back(dir("d" + std::to_string(i)));
  open(many);
  Rect list = bounds("folder-picker-scroll");
  Rect row0 = bounds("dir-entry-0");
  EXPECT_FALSE(shown("dir-entry-1000"));

  // A wheel turn to the end shows the last row where the whole list would put it.
  window.scroll(ScrollEvent{.position = {list.x + 50, list.y + 50}, .delta = {0, -1e6f}});
  window.build_frame();
  Rect last = bounds("dir-entry-1999");
  float scrolled = window.scroll_offset("folder-picker-scroll").y;
  EXPECT_EQ(last.y, row0.y + 32 * 1999 - scrolled);
  EXPECT_NEAR(last.bottom() + 8, list.bottom(), 1);
  EXPECT_FALSE(shown("dir-entry-5"));

  // The list scrolls to the highlighted row far from the view, and the rows around it are
  // built in their places as though all were.
  act([](WorkspaceView& w, auto&) { w.folder_picker.selected = 700; });
  window.build_frame();
  scrolled = window.scroll_offset("folder-picker-scroll").y;
  Rect highlighted = bounds("dir-entry-700");
  EXPECT_EQ(highlighted.y, row0.y + 32 * 700 - scrolled);
  EXPECT_GE(highlighted.y, list.y);
  EXPECT_LE(highlighted.bottom(), list.bottom());
  EXPECT_EQ(bounds("dir-entry-705").y, highlighted.y + 32 * 5);
  EXPECT_FALSE(shown("dir-entry-1999"));
  EXPECT_EQ(row_background("dir-entry-700"), word(6));
}

// The list scrolled down in one folder: the listing of another opens at the list's top, the
// highlighted recent row asking nothing new; the same folder listed again keeps its place.
TEST_F(PickerSections, AnotherFolderOpensAtTheTopOfTheList) {
  set_recent({{local_host_id(), "/r/one"}, {local_host_id(), "/r/two"}});
  std::vector<DirEntryInfo> many;
  for (int i = 0; i < 60; ++i) many.push_back(dir("d" + std::to_string(i)));
  open(many);
  const Rect list = bounds("folder-picker-scroll");
  const Rect first = bounds("recent-entry-0");
  auto offset = [&] { return window.scroll_offset("folder-picker-scroll").y; };
  auto list_again = [&](const std::string& path) {
    act([&](WorkspaceView& w, auto&) {
      w.folder_picker.path = path;
      w.folder_picker.entries = many;
    });
    window.build_frame();
  };

  window.scroll(ScrollEvent{.position = {list.x + 50, list.y + 50}, .delta = {0, -500}});
  window.build_frame();
  EXPECT_EQ(offset(), 500);
  list_again("/w");
  EXPECT_EQ(offset(), 500);
  EXPECT_EQ(bounds("recent-entry-0").y, first.y - 500);

  list_again("/w/d7");
  EXPECT_EQ(offset(), 0);
  EXPECT_EQ(bounds("recent-entry-0"), first);
  EXPECT_TRUE(shown("dir-entry-0"));
  // It scrolls from there.
  window.scroll(ScrollEvent{.position = {list.x + 50, list.y + 50}, .delta = {0, -40}});
  window.build_frame();
  EXPECT_EQ(offset(), 40);
  EXPECT_EQ(bounds("recent-entry-0").y, first.y - 40);
}

TEST_F(PickerSections, TheBrowserShowsExactlyOneBody) {
  add_targets(
      {command("hst_cmd", "my-tunnel", "touch up"), command("hst_plain", "x", std::nullopt)});
  open();
  const char* kEmpty = "No subfolders — click Open above or press Enter.";
  struct Case {
    const char* name;
    const char* host;
    bool loading;
    std::optional<std::string> error;
    std::vector<DirEntryInfo> entries;
    std::string query;
    std::vector<std::string> lines;  // of the body, besides the path bar
    bool start;
  };
  const Case cases[] = {
      {"loading wins over an old error",
       "hst_cmd",
       true,
       "[io] down",
       {dir("a")},
       "",
       {"Loading folders…"},
       false},
      {"error with a start hook",
       "hst_cmd",
       false,
       "[io] down",
       {dir("a")},
       "",
       {"[io] down", "Start Target"},
       true},
      {"error without a start hook", "hst_plain", false, "[io] down", {}, "", {"[io] down"}, false},
      {"error on this machine", "hst_local", false, "[io] down", {}, "", {"[io] down"}, false},
      {"rows",
       "hst_local",
       false,
       std::nullopt,
       {dir("a"), {"f.txt", "/w/f.txt", false, false}},
       "",
       {"a", "Open"},
       false},
      {"only files",
       "hst_local",
       false,
       std::nullopt,
       {{"f.txt", "/w/f.txt", false, false}},
       "",
       {kEmpty},
       false},
      {"a filter leaving none",
       "hst_local",
       false,
       std::nullopt,
       {dir("a")},
       "zz",
       {kEmpty},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    act([&](WorkspaceView& w, auto&) {
      w.folder_picker.host = hid(c.host);
      w.folder_picker.loading = c.loading;
      w.folder_picker.error = c.error;
      w.folder_picker.entries = c.entries;
      w.folder_picker.query = c.query;
    });
    std::vector<std::string> body = texts_of("folder-picker-scroll");
    // The path bar: up, the crumbs "/" and "w", and the open button with the name in quotes.
    ASSERT_GE(body.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + 7),
              (std::vector<std::string>{"↑", "/", "/", "w", "Open \"", "w", "\""}));
    EXPECT_EQ(std::vector<std::string>(body.begin() + 7, body.end()), c.lines);
    EXPECT_EQ(shown("btn-picker-start-target"), c.start);
  }
  // The error's text is drawn in word 15.
  act([](WorkspaceView& w, auto&) {
    w.folder_picker.host = hid("hst_cmd");
    w.folder_picker.loading = false;
    w.folder_picker.error = std::string(40, 'W');
  });
  Rect scroll = bounds("folder-picker-scroll");
  const Rect body{scroll.x, scroll.y + 40, 200, 40};
  EXPECT_TRUE(inked(body, word(15), word(3))) << std::hex << ink(body, word(3));
  act([](WorkspaceView& w, auto&) { w.folder_picker.loading = true; });
  EXPECT_FALSE(inked(body, word(15), word(3)));
}

TEST_F(PickerSections, PressesOnRowsCrumbsAndButtons) {
  act([](WorkspaceView& w, auto&) {
    w.link.snapshot.targets.push_back(command("hst_cmd", "my-tunnel", "touch up"));
  });
  struct Case {
    const char* name;
    std::function<void()> act;
    bool open;           // the picker stays open
    const char* path;    // the browsed path after
    bool lists;          // a listing was asked for
    const char* opened;  // the folder opened as the project, if any
  };
  // Presses at one place of row `id`, the i-th with click count i + 1, each drawn.
  auto presses = [this](const char* id, int count) {
    Rect r = bounds(id);
    Point at{r.x + 40, r.y + r.height / 2};
    window.mouse_move(at, {});
    for (int i = 1; i <= count; ++i) {
      window.mouse_down(MouseEvent{.position = at, .click_count = i});
      window.mouse_up(MouseEvent{.position = at, .click_count = i});
      window.build_frame();
    }
  };
  auto dbl = [&](const char* id) {
    Rect r = bounds(id);
    Point at{r.x + 40, r.y + r.height / 2};
    window.mouse_move(at, {});
    window.mouse_down(MouseEvent{.position = at, .click_count = 2});
    window.build_frame();
  };
  const Case cases[] = {
      {"a press on a folder browses", [&] { press("dir-entry-0"); }, true, "/w/alpha", true,
       nullptr},
      {"a press on a repository browses", [&] { press("dir-entry-1"); }, true, "/w/beta", true,
       nullptr},
      {"a double press on a folder browses", [&] { dbl("dir-entry-0"); }, true, "/w/alpha", true,
       nullptr},
      {"a double press on a repository opens it", [&] { dbl("dir-entry-1"); }, false, "/w/b/c",
       false, "/w/beta"},
      // The first press browsed into the repository, so the second lands on its loading line.
      {"a whole double click on a repository opens it", [&] { presses("dir-entry-1", 2); }, false,
       "/w/beta", true, "/w/beta"},
      {"a whole double click on a folder browses into it", [&] { presses("dir-entry-0", 2); }, true,
       "/w/alpha", true, nullptr},
      {"its Open button opens without browsing", [&] { press("dir-open-0"); }, false, "/w/b/c",
       false, "/w/alpha"},
      {"the up button lists the parent", [&] { press("btn-dir-up"); }, true, "/w/b", true, nullptr},
      {"a crumb lists its path", [&] { press("crumb-1"); }, true, "/w", true, nullptr},
      {"the pin opens the browsed folder", [&] { press("btn-dir-pin"); }, false, "/w/b/c", false,
       "/w/b/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open({dir("alpha"), dir("beta", true)});
    act([](WorkspaceView& w, auto&) { w.folder_picker.path = "/w/b/c"; });
    size_t recent = v().projects.recent_folders.size();
    uint64_t generation = v().folder_picker.generation;
    c.act();
    EXPECT_EQ(v().overlays.is_open(OverlayKind::FolderPicker), c.open);
    EXPECT_EQ(v().folder_picker.path, c.path);
    EXPECT_EQ(v().folder_picker.generation, c.lists ? generation + 1 : generation);
    if (c.opened) {
      EXPECT_EQ(v().projects.recent_folders.front(),
                (RecentFolderEntry{local_host_id(), c.opened}));
      EXPECT_TRUE(window.is_focused(v().focus_handle));
    } else {
      EXPECT_EQ(v().projects.recent_folders.size(), recent);
    }
    if (c.open) {
      act([this](WorkspaceView& w, WorkspaceView::Cx& cx) { w.close_folder_picker(window, cx); });
    }
  }

  // Start Target: loading at once, the rows kept, the focus in the filter, a newer generation.
  open({dir("alpha")});
  act([](WorkspaceView& w, auto&) {
    w.folder_picker.host = hid("hst_cmd");
    w.folder_picker.error = "[io] down";
  });
  window.focus(v().focus_handle);
  uint64_t generation = v().folder_picker.generation;
  press("btn-picker-start-target");
  EXPECT_TRUE(v().folder_picker.loading);
  EXPECT_FALSE(v().folder_picker.error);
  EXPECT_EQ(v().folder_picker.entries.size(), 1u);
  EXPECT_EQ(v().folder_picker.generation, generation + 1);
  EXPECT_TRUE(window.is_focused(v().folder_picker.filter_focus));
}

TEST_F(PickerSections, ConnectOpensTheSettingsOnTargetsAndKeepsTheirStatus) {
  open();
  act([](WorkspaceView& w, auto&) {
    w.folder_picker.show_hosts = true;
    w.settings.status = SettingsStatus{"kept", false};
    w.settings.tab = SettingsTab::general;
  });
  press("pick-prov-connect");
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_FALSE(v().folder_picker.show_hosts);
  EXPECT_EQ(v().settings.tab, SettingsTab::targets);
  EXPECT_TRUE(v().settings.status);
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
}

}  // namespace
}  // namespace wexl::ui::picker_sections_test
