// The folder picker's keys sent through the window to its backdrop, under a root whose own key
// listener records what travels on: each key either changes the picker and stops there, or
// reaches the root untouched. The view's daemon cannot start, so listings stay outstanding and
// an opened folder shows in the recent list.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "proto/text.h"
#include "tests/ui/views/ink_check.h"
#include "tests/ui/views/layout_lookup.h"
#include "tests/ui/views/views_fixture.h"
#include "ui/views/folder_picker.h"

namespace wexl::ui::picker_keys_test {
namespace {

constexpr Modifiers kCmd{.platform = true};

HostId hid(const char* id) { return *HostId::parse(id); }

TargetSummary aws_host(const char* id, std::string alias) {
  TargetSummary t;
  t.id = hid(id);
  t.display_name = alias;
  t.target = target_kind::Ssh{std::move(alias), std::nullopt};
  return t;
}

class PickerKeysTest : public viewtest::ViewsFixture {
 protected:
  PickerKeysTest() {
    make_view();
    show([this](WorkspaceView& v, WindowCore& window, WorkspaceView::Cx& cx) {
      Element root = div({.display = Display::Flex, .width = full(), .height = full()});
      root.on_key_down([this](const KeyEvent& k, EventContext&) { travelled.push_back(k.key); });
      if (v.overlays.is_open(OverlayKind::FolderPicker)) {
        root.child(render_folder_picker(v, v.appearance.theme, window, cx));
      }
      return root;
    });
  }

  // Opens the picker on "/w" with `craft` applied, its filter focused.
  void open(const std::function<void(WorkspaceView&)>& craft = {}) {
    act([&](WorkspaceView& w, auto&) {
      w.overlays.open(FolderPickerOpen{});
      FolderPickerState& p = w.folder_picker;
      p.path = "/w";
      p.query.clear();
      p.entries.clear();
      p.selected = 0;
      p.loading = false;
      p.show_hosts = false;
      p.brand.reset();
      p.host = local_host_id();
      w.projects.recent_folders.clear();
      if (craft) craft(w);
    });
    window.focus(v().folder_picker.filter_focus);
    window.build_frame();
    travelled.clear();
  }

  // Sends the key; whether the picker consumed it, checked against what reached the root.
  bool key(std::string name, Modifiers m = {}, std::string typed = "") {
    travelled.clear();
    bool consumed = window.key_down({.key = name, .text = std::move(typed), .modifiers = m});
    EXPECT_EQ(consumed, travelled.empty()) << name;
    window.build_frame();
    return consumed;
  }

  const FolderPickerState& picker() const { return v().folder_picker; }
  bool is_open() const { return v().overlays.is_open(OverlayKind::FolderPicker); }
  std::optional<RecentFolderEntry> opened() const {
    const auto& recent = v().projects.recent_folders;
    if (recent.empty()) return std::nullopt;
    return recent.front();
  }

  std::vector<std::string> travelled;
};

// Three rows: two directories, one of them a repository, and a recent folder before them.
void three_rows(WorkspaceView& w) {
  w.projects.recent_folders = {{local_host_id(), "/recent"}};
  w.folder_picker.entries = {DirEntryInfo{"plain", "/w/plain", true, false},
                             DirEntryInfo{"repo", "/w/repo", true, true},
                             DirEntryInfo{"file", "/w/file", false, false}};
}

// Two AWS hosts with their list asked for, the picker on this machine: the rows are the hosts.
void host_list(WorkspaceView& w) {
  w.link.snapshot.targets = {aws_host("hst_web", "aws-web"), aws_host("hst_db", "aws-db")};
  w.folder_picker.brand = ProviderBrand::Aws;
  w.folder_picker.show_hosts = true;
}

struct KeyCase {
  const char* name;
  std::function<void(WorkspaceView&)> craft;
  const char* key;
  Modifiers modifiers;
  bool consumed;
  std::function<void(const WorkspaceView&)> check;
};

TEST_F(PickerKeysTest, EachKeyOfTheTable) {
  auto selected_is = [](size_t n) {
    return [n](const WorkspaceView& w) { EXPECT_EQ(w.folder_picker.selected, n); };
  };
  auto loads = [](std::string path) {
    return [path](const WorkspaceView& w) {
      EXPECT_TRUE(w.overlays.is_open(OverlayKind::FolderPicker));
      EXPECT_EQ(w.folder_picker.path, path);
      EXPECT_TRUE(w.folder_picker.loading);
    };
  };
  auto opens = [](HostId host, std::string path) {
    return [host, path](const WorkspaceView& w) {
      EXPECT_FALSE(w.overlays.is_open(OverlayKind::FolderPicker));
      ASSERT_FALSE(w.projects.recent_folders.empty());
      EXPECT_EQ(w.projects.recent_folders.front(), (RecentFolderEntry{host, path}));
    };
  };
  auto unchanged = [](const WorkspaceView& w) {
    EXPECT_TRUE(w.overlays.is_open(OverlayKind::FolderPicker));
    EXPECT_EQ(w.folder_picker.path, "/w");
    EXPECT_FALSE(w.folder_picker.loading);
  };
  auto at = [](size_t n, std::function<void(WorkspaceView&)> also = {}) {
    return [n, also](WorkspaceView& w) {
      three_rows(w);
      if (also) also(w);
      w.folder_picker.selected = n;
    };
  };
  auto query = [](std::string q) { return [q](WorkspaceView& w) { w.folder_picker.query = q; }; };

  const KeyCase cases[] = {
      {"⌘ with another character travels on", query("x"), "k", kCmd, false, unchanged},
      {"up moves the highlight back", at(2), "up", {}, true, selected_is(1)},
      {"up stops at the first row", at(0), "up", {}, true, selected_is(0)},
      {"down on no rows stays at 0", {}, "down", {}, true, selected_is(0)},
      {"tab browses into a directory row", at(1), "tab", {}, true, loads("/w/plain")},
      {"right browses into a directory row", at(2), "right", {}, true, loads("/w/repo")},
      {"tab on a recent row does nothing", at(0), "tab", {}, true, unchanged},
      {"tab travels on while hosts show", host_list, "tab", {}, false, unchanged},
      {"right travels on while hosts show", host_list, "right", {}, false, unchanged},
      {"left goes up", {}, "left", {}, true, loads("/")},
      {"left at the root lists the root again",
       [](WorkspaceView& w) { w.folder_picker.path = "/"; },
       "left",
       {},
       true,
       loads("/")},
      {"left of a nested path",
       [](WorkspaceView& w) { w.folder_picker.path = "/a/b/"; },
       "left",
       {},
       true,
       loads("/a")},
      {"left at the home directory written as ~ stays there",
       [](WorkspaceView& w) { w.folder_picker.path = "~"; },
       "left",
       {},
       true,
       loads("~")},
      {"left with a filter travels on", query("a"), "left", {}, false, unchanged},
      {"left while hosts show travels on", host_list, "left", {}, false, unchanged},
      {"enter on a typed path lists it", query("  ~/src "), "enter", {}, true, loads("~/src")},
      {"⌘enter on a typed path opens it on the picker's host",
       [](WorkspaceView& w) {
         w.folder_picker.query = "/srv/x";
         w.folder_picker.host = hid("hst_box");
       },
       "enter", kCmd, true, opens(hid("hst_box"), "/srv/x")},
      {"enter on a recent row opens it",
       at(0),
       "enter",
       {},
       true,
       opens(local_host_id(), "/recent")},
      {"enter on a plain directory browses into it", at(1), "enter", {}, true, loads("/w/plain")},
      {"⌘enter on a plain directory opens it", at(1), "enter", kCmd, true,
       opens(local_host_id(), "/w/plain")},
      {"enter on a repository opens it",
       at(2),
       "enter",
       {},
       true,
       opens(local_host_id(), "/w/repo")},
      {"enter on a host row switches to it",
       host_list,
       "enter",
       {},
       true,
       [](const WorkspaceView& w) {
         EXPECT_EQ(w.folder_picker.host, hid("hst_web"));
         EXPECT_FALSE(w.folder_picker.show_hosts);
         EXPECT_EQ(w.folder_picker.path, "~");
       }},
      {"enter with no rows opens the folder being browsed",
       {},
       "enter",
       {},
       true,
       opens(local_host_id(), "/w")},
      {"a filter edit sets the selection to the first row",
       at(2),
       "backspace",
       {},
       true,
       selected_is(0)},
      {"a key without text travels on", at(2), "f5", {}, false, selected_is(2)},
      {"⌃ with a letter travels on", query("x"), "a", {.control = true}, false, unchanged},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.craft);
    EXPECT_EQ(key(c.key, c.modifiers), c.consumed);
    c.check(v());
  }
}

TEST_F(PickerKeysTest, TypingPastingAndBackspaceEditTheFilter) {
  open([](WorkspaceView& w) {
    three_rows(w);
    w.folder_picker.selected = 2;
  });
  EXPECT_TRUE(key("c", {}, "c"));
  EXPECT_EQ(picker().selected, 0u);
  EXPECT_TRUE(key("o", {.shift = true}, "O"));
  EXPECT_TRUE(key("space"));
  EXPECT_TRUE(key("e", {.alt = true}, "é"));
  EXPECT_EQ(picker().query, "cO é");
  EXPECT_TRUE(key("backspace"));
  EXPECT_EQ(picker().query, "cO ");  // the whole two-byte character

  std::optional<std::string> clip = std::string(" \t~/co\0de\r\n  ", 13);
  window.set_clipboard_reader([&] { return clip; });
  act([](WorkspaceView& w, auto&) { w.folder_picker.selected = 1; });
  EXPECT_TRUE(key("v", kCmd));
  EXPECT_EQ(picker().query, "cO ~/code");
  EXPECT_EQ(picker().selected, 0u);
  clip.reset();
  act([](WorkspaceView& w, auto&) { w.folder_picker.selected = 1; });
  EXPECT_TRUE(key("v", kCmd));  // consumed, though nothing was pasted
  EXPECT_EQ(picker().query, "cO ~/code");
  EXPECT_EQ(picker().selected, 1u);
  window.set_clipboard_reader(nullptr);

  for (int i = 0; i < 12; ++i) EXPECT_TRUE(key("backspace"));
  EXPECT_EQ(picker().query, "");
}

TEST_F(PickerKeysTest, DownWalksThreeRowsAndStopsAtTheLast) {
  open([](WorkspaceView& w) {
    w.folder_picker.entries = {DirEntryInfo{"a", "/w/a", true, false},
                               DirEntryInfo{"b", "/w/b", true, false},
                               DirEntryInfo{"c", "/w/c", true, false}};
  });
  std::vector<size_t> seen{picker().selected};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(key("down"));
    seen.push_back(picker().selected);
  }
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2, 2}));
}

// The selection is not clamped when the rows shrink: a stale one selects nothing, so Enter opens
// the folder being browsed and Tab does nothing.
TEST_F(PickerKeysTest, AStaleSelectionAfterTheRowsShrinkOpensTheBrowsedFolder) {
  open(three_rows);
  EXPECT_TRUE(key("down"));
  EXPECT_TRUE(key("down"));
  EXPECT_EQ(picker().selected, 2u);
  act([](WorkspaceView& w, auto&) { w.folder_picker.entries.resize(1); });  // a new listing
  EXPECT_EQ(picker().selected, 2u);
  EXPECT_TRUE(key("tab"));
  EXPECT_EQ(picker().path, "/w");
  EXPECT_TRUE(key("enter"));
  EXPECT_FALSE(is_open());
  EXPECT_EQ(opened(), (RecentFolderEntry{local_host_id(), "/w"}));
}

// On one of the provider's hosts "Switch" asks for the host list, which stays hidden: the first
// Escape only drops the request, the second closes the picker and gives the focus back.
TEST_F(PickerKeysTest, EscapeTwiceAfterSwitch) {
  open([](WorkspaceView& w) {
    host_list(w);
    w.folder_picker.host = hid("hst_db");
  });
  uint64_t generation = picker().generation;
  EXPECT_TRUE(key("escape"));
  EXPECT_TRUE(is_open());
  EXPECT_FALSE(picker().show_hosts);
  EXPECT_EQ(picker().generation, generation);
  EXPECT_TRUE(key("escape"));
  EXPECT_FALSE(is_open());
  EXPECT_EQ(picker().generation, generation + 1);
  EXPECT_TRUE(window.is_focused(v().focus_handle));

  // With the host list showing, one Escape closes the whole picker and its list.
  open(host_list);
  EXPECT_TRUE(key("escape"));
  EXPECT_FALSE(is_open());
  EXPECT_FALSE(picker().show_hosts);
}

// Forty folders below two recent ones, far more rows than the list shows: each Down and Up
// scrolls the list so that the highlighted row lies whole inside it.
TEST_F(PickerKeysTest, TheListScrollsToKeepTheHighlightedRowInView) {
  open([](WorkspaceView& w) {
    w.projects.recent_folders = {{local_host_id(), "/r1"}, {local_host_id(), "/r2"}};
    for (int i = 0; i < 40; ++i) {
      std::string name = fmt::format("d{:02}", i);
      w.folder_picker.entries.push_back(DirEntryInfo{name, "/w/" + name, true, false});
    }
  });
  auto row_id = [](size_t i) {
    return i < 2 ? fmt::format("recent-entry-{}", i) : fmt::format("dir-entry-{}", i - 2);
  };
  const Rect list = box("folder-picker-scroll");
  // At first the last rows lie below what the list shows.
  EXPECT_GT(box(row_id(15)).y, list.bottom());
  auto highlighted_in_view = [&](const char* key_name) {
    const size_t row = picker().selected;
    EXPECT_TRUE(inside(box(row_id(row)), box("folder-picker-scroll")))
        << "after " << key_name << " to row " << row;
  };
  for (int i = 0; i < 45; ++i) {
    EXPECT_TRUE(key("down"));
    highlighted_in_view("down");
  }
  EXPECT_EQ(picker().selected, 41u);
  EXPECT_GT(window.scroll_offset("folder-picker-scroll").y, 0);
  for (int i = 0; i < 41; ++i) {
    EXPECT_TRUE(key("up"));
    highlighted_in_view("up");
  }
  EXPECT_EQ(picker().selected, 0u);
}

// The path bar keeps "↑" and Open inside the card at any length of path: the breadcrumbs give
// way at their start, marked by "…", and keep the browsed folder (their end) in view.
TEST_F(PickerKeysTest, ALongPathGivesWayAtItsStartAndKeepsUpAndOpenInTheCard) {
  std::string many_folders = "/srv";
  while (many_folders.size() < 500) many_folders += fmt::format("/folder-{}", many_folders.size());
  struct Case {
    const char* name;
    std::string path;
    bool cut;
  } cases[] = {{"short", "/w", false},
               {"many folders", many_folders, true},
               {"one long name", "/" + std::string(499, 'n'), true},
               {"short again", "/w", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open([&](WorkspaceView& w) { w.folder_picker.path = c.path; });
    const Rect card = box("folder-picker-card"), crumbs = box("picker-crumbs-scroll");
    const Rect up = box("btn-dir-up"), open_button = box("btn-dir-pin");
    EXPECT_TRUE(inside(up, card));
    EXPECT_TRUE(inside(open_button, card));
    EXPECT_LE(up.right(), crumbs.x);
    EXPECT_LE(crumbs.right(), open_button.x);
    size_t last = 0;
    while (window.bounds_of(fmt::format("crumb-{}", last + 1))) ++last;
    const Rect end = box(fmt::format("crumb-{}", last));
    EXPECT_LE(end.right(), crumbs.right() + 0.5f);
    EXPECT_GT(end.right(), crumbs.x);
    EXPECT_EQ(find("crumbs-cut") != nullptr, c.cut);
    EXPECT_EQ(box("crumb-0").x < crumbs.x, c.cut);
  }
}

// The Open button shows its whole label at any length of folder name: the name gives way by
// measured width, ending in "…", so "Open \"", the name and the closing quote all lie inside
// the button (240 px at most). Read from the layout and from one frame's pixels: the quote is
// drawn in the button's text colour, and nothing is drawn in the padding after it.
TEST_F(PickerKeysTest, OpenShowsItsWholeLabelWithALongFolderName) {
  std::string words, wide;
  while (words.size() < 200) words += "name with words ";
  for (int i = 0; i < 100; ++i) wide += "\u5de5";
  struct Case {
    const char* name;
    std::string folder;
    bool cut;
  } cases[] = {{"short", "w", false},
               {"200 letters", std::string(200, 'c'), true},
               {"200 of words", words.substr(0, 200), true},
               {"100 wide", wide, true},
               {"a right-to-left override", "\u202E" + std::string(200, 'r'), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open([&](WorkspaceView& w) { w.folder_picker.path = "/srv/" + c.folder; });
    const LayoutBox* button = laid_out_box(*window.root(), window.root_box(), "btn-dir-pin");
    ASSERT_TRUE(button);
    ASSERT_EQ(button->children.size(), 3u);
    const LayoutBox &open = button->children[0], &name = button->children[1],
                    &quote = button->children[2];
    EXPECT_LE(button->bounds.width, 240);
    // The content box: inside the border and the 10 px padding on each side.
    Rect inner = button->bounds;
    inner.x += 11;
    inner.width -= 22;
    EXPECT_EQ(open.lines, std::vector<std::string>{"Open \""});
    EXPECT_EQ(quote.lines, std::vector<std::string>{"\""});
    ASSERT_EQ(name.lines.size(), 1u);
    const std::string shown = text::escape_for_line(c.folder);
    if (c.cut) {
      ASSERT_TRUE(name.lines[0].ends_with("\u2026"));
      const std::string kept = name.lines[0].substr(0, name.lines[0].size() - 3);
      EXPECT_TRUE(shown.starts_with(kept));
      EXPECT_GT(kept.size(), 8u);
    } else {
      EXPECT_EQ(name.lines[0], shown);
    }
    EXPECT_LE(renderer.width(name.lines[0], name.text.font), name.bounds.width + 0.5f);
    EXPECT_LE(open.bounds.right(), name.bounds.x + 0.5f);
    EXPECT_LE(name.bounds.right(), quote.bounds.x + 0.5f);
    for (const LayoutBox* part : {&open, &name, &quote}) {
      EXPECT_TRUE(inside(part->bounds, inner));
    }

    const RgbaImage image = renderer.render(window);
    auto at = [&](int x, int y) { return image.at(x, y); };
    const int top = int(quote.bounds.y), bottom = int(quote.bounds.bottom());
    EXPECT_TRUE(drawn_in(at, int(quote.bounds.x), top, int(std::ceil(quote.bounds.right())), bottom,
                         word(11), word(12)));
    // Past the quote: the padding, up to the border, is the button's background alone.
    for (int x = int(std::ceil(quote.bounds.right())) + 1; x < int(button->bounds.right()) - 2;
         ++x) {
      for (int y = top; y < bottom; ++y) ASSERT_EQ(at(x, y) & 0xffffff, word(12)) << x << "," << y;
    }
  }
}

// A listing's error of ten thousand characters takes three lines of the card, the last ending
// in "…"; the rest of the card stays where it was.
TEST_F(PickerKeysTest, ALongListingErrorTakesAtMostThreeLines) {
  open([](WorkspaceView& w) {
    w.folder_picker.error = "[Io] cannot list '" + std::string(10000, 'x') + "'";
  });
  const LayoutBox* error = laid_out_box(*window.root(), window.root_box(), "picker-error");
  ASSERT_TRUE(error);
  ASSERT_EQ(error->lines.size(), 3u);
  EXPECT_TRUE(error->lines.back().ends_with("\u2026"));
  EXPECT_EQ(error->bounds.height, 3 * error->text.line_height);
  EXPECT_TRUE(inside(error->bounds, box("folder-picker-card")));
}

}  // namespace
}  // namespace wexl::ui::picker_keys_test
