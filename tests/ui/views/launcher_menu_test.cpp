// The launcher menu in the window's frame: the rows it lists for a query, where the card goes in
// small windows, its keys (selection arithmetic, paste, what travels on), the star, its presses,
// and its colours sampled at the rectangles the layout computed.

#include "ui/views/launcher_menu.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/ui/views/frame_fixture.h"

namespace wexl::ui::launcher_test {
namespace {

// ⌘, the modifier for paste (⌘V) and for the ⌘T that closes the open menu.
constexpr Modifiers kCmd{.platform = true};
// Rows for an empty query with the fixture's three accounts: the two model accounts and the
// terminal row. The compute account "local:this-mac" gets no row.
const std::vector<std::string> kBlankRows = {"Claude", "Codex · work", "Terminal"};

// AccountId::parse is dereferenced without a check, so each id passed here must parse.
AccountSummary account(const char* id, const char* alias, AccountKind kind,
                       AccountProvider provider) {
  return AccountSummary{
      .id = *AccountId::parse(id), .kind = kind, .provider = provider, .alias = alias};
}

// Visits depth first, a node before its children, so texts come out in tree order and a row's
// label comes before its trailing texts.
void collect_texts(const Element& e, std::vector<std::string>& out) {
  if (e.kind == ElementKind::Text) out.push_back(e.content);
  for (const Element& c : e.children) collect_texts(c, out);
}

class LauncherTest : public FrameTest {
 protected:
  // Every test starts with the same three accounts in the link snapshot. kBlankRows and the star
  // tests depend on this order and these aliases.
  LauncherTest() {
    act([](WorkspaceView& w, auto&) {
      w.link.snapshot.accounts = {
          account("acc_a", "claude:default", AccountKind::model, AccountProvider::claude),
          account("acc_b", "local:this-mac", AccountKind::compute, AccountProvider::local),
          account("acc_c", "codex:work", AccountKind::model, AccountProvider::codex),
      };
    });
  }

  // Opens the menu as the new-session button does, with the focus on its card.
  void open(Point at = {274, 42}) {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.new_session(local_host_id(), "/work/app", std::nullopt, true, window, at, cx);
    });
    // Both assertions are inside a void helper, so a failure only ends open(). Callers still check
    // the menu's state afterwards.
    ASSERT_TRUE(v().overlays.is_open(OverlayKind::Launcher));
    ASSERT_TRUE(window.is_focused(v().launcher_focus));
  }
  bool is_open() const { return v().overlays.is_open(OverlayKind::Launcher); }
  const LauncherMenu& menu() const { return *v().overlays.get<LauncherMenu>(); }
  void type(const std::string& text) {
    // One key per character. Each one must be handled, which a printable key always is while the
    // launcher has the focus.
    for (char c : text) EXPECT_TRUE(key(std::string(1, c))) << c;
  }
  void select(size_t index) {
    // Stores the index as given, with no clamping, so a test can set a stale value such as 5 with
    // only three rows.
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.set_launcher_selection(index, cx); });
  }

  std::vector<std::string> texts(const std::string& id) {
    // Builds a frame first so the lookup sees the view's current state. An id that is not drawn
    // gives an empty list.
    window.build_frame();
    std::vector<std::string> out;
    if (const Element* e = find(*window.root(), id)) collect_texts(*e, out);
    return out;
  }
  // The label of each row as drawn, in order.
  std::vector<std::string> row_labels() {
    std::vector<std::string> out;
    // Stops at the first index not shown, so rows are taken to be numbered from 0 with no gaps.
    for (size_t i = 0; shown(fmt::format("launcher-row-{}", i)); ++i) {
      // at(0) throws if a row has no text, so every drawn row must have a label.
      out.push_back(texts(fmt::format("launcher-row-{}", i)).at(0));
    }
    return out;
  }
  // The texts after a launch row's label, then its star's icon.
  std::string row_end(size_t i) {
    // Joins the texts after the label with a trailing space each, then adds the star's icon path.
    // For example, the unstarred terminal row gives "⇧⌘T icons/star.svg".
    std::vector<std::string> t = texts(fmt::format("launcher-row-{}", i));
    std::string out;
    for (size_t k = 1; k < t.size(); ++k) out += t[k] + " ";
    const Element* star = find(*window.root(), fmt::format("launcher-star-{}", i));
    return out + (star ? star->children.at(0).content : "no star");
  }
};

TEST_F(LauncherTest, RowsForABlankQueryAndForZsh) {
  add_session("ses_a", "zsh", "/work");
  add_session("ses_b", "build", "/srv/shell");
  add_session("ses_c", "logs", "/zone/sh");
  add_session("ses_d", "done", "/x/zsh");
  act([](WorkspaceView& w, auto&) {
    // Index 3 is ses_d, so the session in /x/zsh is marked as exited.
    w.link.snapshot.sessions[3].lifecycle = session_lifecycle::Exited{0};
  });
  open();
  EXPECT_EQ(texts("launcher-menu-card").at(0), "Search open tabs, agents…");
  EXPECT_EQ(row_labels(), kBlankRows);
  // A query of spaces only lists the same rows as an empty query. The two backspaces then remove
  // both spaces before the real query is typed.
  type("  ");
  EXPECT_EQ(row_labels(), kBlankRows);
  key("backspace");
  key("backspace");
  // The mixed case still matches "zsh". "logs" in /zone/sh is listed while "build" in /srv/shell
  // is not, although neither title nor folder contains the exact word.
  type("ZsH");
  EXPECT_EQ(texts("launcher-menu-card").at(0), "ZsH");
  // Sessions first (an exited one too), then "Terminal shell zsh bash".
  EXPECT_EQ(row_labels(), (std::vector<std::string>{"zsh", "logs", "done", "Terminal"}));
  // A row for an open session ends with the "Tab" hint.
  EXPECT_EQ(texts("launcher-row-0").back(), "Tab");
  // The query becomes "ZsHqq". With no rows, the list draws only its empty message.
  type("qq");
  EXPECT_TRUE(row_labels().empty());
  EXPECT_EQ(texts("launcher-menu-list"), std::vector<std::string>{"No matching tabs or agents"});
}

TEST_F(LauncherTest, TheCardStaysInsideTheWindow) {
  struct Case {
    const char* name;
    Point anchor;
    size_t rows;
    Size window;
    Point expected;
  };
  // A card 286 px wide and a margin of 8 px explain these cases. For 1200 at the right edge, 1280
  // − 286 − 8 = 986. A width of 301 is under 286 + 2 × 8, so the card is pinned at 8. Near the
  // bottom, 820 − 8 − 598 = 214 for three rows. With 30 rows the height is capped at 380: 820 − 8
  // − 380 = 432.
  const Case cases[] = {
      {"room enough", {274, 42}, 3, {1280, 820}, {274, 42}},
      {"narrower than 302 px", {274, 42}, 3, {301, 820}, {8, 42}},
      {"too short", {274, 42}, 3, {1280, 200}, {274, 8}},
      {"near the right edge", {1200, 42}, 3, {1280, 820}, {986, 42}},
      {"near the bottom, 3 rows", {10, 700}, 3, {1280, 820}, {10, 598}},
      {"only 8 rows count, at most 380 px", {10, 700}, 30, {1280, 820}, {10, 432}},
      {"left of the margin", {2, 3}, 0, {1280, 820}, {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Point at = launcher_menu_origin(c.anchor, c.rows, c.window.width, c.window.height);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
  // The drawn card, with its three rows, in a short and narrow window.
  window.set_content_size({300, 180});
  open({274, 42});
  Rect card = bounds("launcher-menu-card");
  EXPECT_EQ(card.x, 8);
  EXPECT_EQ(card.y, 8);
  EXPECT_EQ(card.width, kLauncherWidth);
}

TEST_F(LauncherTest, SelectionMovesOnTheStoredValueAndShiftDownTravelsOn) {
  open();
  // Moving starts from the stored value. From 5, down wraps to row 0, and up goes to 5 clamped to
  // 2, minus one, which is 1.
  select(5);  // stale: beyond the three rows, the last one is highlighted
  EXPECT_TRUE(key("down"));
  EXPECT_EQ(menu().selected, 0u);
  select(5);
  EXPECT_TRUE(key("up"));
  EXPECT_EQ(menu().selected, 1u);
  struct Case {
    const char* key;
    Modifiers m;
    size_t from, to;
    bool handled;
  };
  // Tab and ⇧Tab wrap at both ends. ⇧Down, ⌘X, ⌃A and Right are not handled, so they travel on
  // with the selection unchanged and the menu still open.
  const Case cases[] = {
      {"tab", {}, 2, 0, true},
      {"tab", {.shift = true}, 0, 2, true},
      {"up", {.shift = true}, 1, 0, true},
      {"down", {.shift = true}, 1, 1, false},
      {"x", kCmd, 1, 1, false},
      {"a", {.control = true}, 1, 1, false},
      {"right", {}, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    select(c.from);
    EXPECT_EQ(key(c.key, c.m), c.handled);
    EXPECT_EQ(menu().selected, c.to);
    EXPECT_TRUE(is_open());
  }
  // Typing and backspace start again at the first row; backspace on nothing keeps nothing.
  select(2);
  type("t");
  EXPECT_EQ(menu().selected, 0u);
  select(1);
  // The second backspace hits an empty query. It is still consumed and leaves the query empty.
  EXPECT_TRUE(key("backspace"));
  EXPECT_TRUE(key("backspace"));
  EXPECT_EQ(menu().query, "");
  EXPECT_EQ(menu().selected, 0u);
}

TEST_F(LauncherTest, WithoutRowsTheMovingKeysAndEnterAreStoppedAndChangeNothing) {
  open();
  type("qqq");
  for (const char* k : {"up", "down", "tab", "enter"}) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(key(k));
    EXPECT_TRUE(is_open());
    EXPECT_EQ(menu().selected, 0u);
    EXPECT_EQ(menu().query, "qqq");
  }
  // No key sent to an empty list may queue a launch or any other action.
  EXPECT_TRUE(take_actions().empty());
}

TEST_F(LauncherTest, PasteTakesOneTrimmedLineAndCmdTStillCloses) {
  // Only the result is checked: the clipboard's lines are joined and trimmed, so "  a\nb \r\n"
  // becomes "ab", and the selection goes back to row 0.
  std::optional<std::string> clipboard = "  a\nb \r\n";
  window.set_clipboard_reader([&] { return clipboard; });
  open();
  select(2);
  EXPECT_TRUE(key("v", kCmd));
  EXPECT_EQ(menu().query, "ab");
  EXPECT_EQ(menu().selected, 0u);
  // An empty clipboard (nullopt) leaves the query as it was.
  clipboard.reset();
  key("v", kCmd);
  EXPECT_EQ(menu().query, "ab");
  // ⌘T closes the menu even with a query typed.
  EXPECT_TRUE(key("t", kCmd));
  EXPECT_FALSE(is_open());
}

TEST_F(LauncherTest, EnterOnATabRowShowsThatSessionAndStartsNothing) {
  add_session("ses_a", "alpha", "/work");
  add_session("ses_b", "beta", "/work");
  add_tab({"ses_a"});
  add_tab({"ses_b"});
  open();
  type("beta");
  EXPECT_EQ(row_labels(), std::vector<std::string>{"beta"});
  EXPECT_TRUE(key("enter"));
  EXPECT_FALSE(is_open());
  // Enter on a session row switches the tab strip to that session. launch_status stays unset
  // because nothing was launched.
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_b"));
  EXPECT_EQ(v().launch_status, std::nullopt);
}

TEST_F(LauncherTest, TheStarMarksWhatCmdTStartsAndTheMenuStays) {
  open();
  // Claude's row has no shortcut text. The terminal row shows ⇧⌘T until it is starred, then ⌘T
  // with the filled star.
  EXPECT_EQ(row_end(0), "icons/star.svg");
  EXPECT_EQ(row_end(2), "⇧⌘T icons/star.svg");
  press("launcher-star-2");
  EXPECT_TRUE(is_open());
  EXPECT_EQ(v().starred_session, StarredSessionChoice(starred::Terminal{}));
  EXPECT_EQ(row_end(2), "⌘T icons/star-filled.svg");
  press("launcher-star-2");
  EXPECT_EQ(v().starred_session, std::nullopt);
  EXPECT_EQ(row_end(2), "⇧⌘T icons/star.svg");
  press("launcher-star-2");
  // Starring another row replaces the choice, and the terminal row goes back to ⇧⌘T.
  press("launcher-star-1");  // the star moves to the agent
  EXPECT_EQ(v().starred_session, StarredSessionChoice(starred::Agent{"codex:work"}));
  EXPECT_EQ(row_end(1), "⌘T icons/star-filled.svg");
  EXPECT_EQ(row_end(2), "⇧⌘T icons/star.svg");
  EXPECT_TRUE(is_open());
  EXPECT_TRUE(take_actions().empty());  // the row under the star did not launch
  EXPECT_EQ(v().launch_status, std::nullopt);
}

TEST_F(LauncherTest, PressesOnTheCardKeepItAndOnTheBackdropCloseIt) {
  open();
  // Left and right presses inside the card are kept by it and do not close the menu.
  press("launcher-menu-card", MouseButton::Left, {}, 4, 4);
  press("launcher-menu-card", MouseButton::Right, {}, 4, 4);
  EXPECT_TRUE(is_open());
  Rect card = bounds("launcher-menu-card");
  window.mouse_down(MouseEvent{.button = MouseButton::Right,
                               .position = {card.right() + 40, card.bottom() + 40}});
  EXPECT_FALSE(is_open());
  EXPECT_TRUE(window.is_focused(v().focus_handle));
  open();
  // Reuses the card rectangle from the first opening; the menu opens at the same default anchor,
  // so it still points outside the card.
  window.mouse_down(MouseEvent{.position = {card.right() + 40, card.bottom() + 40}});
  EXPECT_FALSE(is_open());
}

TEST_F(LauncherTest, QuickActionsCloseTheMenuAndDoTheirOne) {
  add_session("ses_a", "alpha", "/srv/alpha");
  add_tab({"ses_a"});
  act([](WorkspaceView& w, auto&) { w.tab_strip.set_focused(sid("ses_a")); });

  open();
  press("launcher-quick-term");
  EXPECT_FALSE(is_open());
  EXPECT_EQ(v().launch_status, "Terminal");
  // The terminal starts in the launcher's folder (/work/app), not in the focused session's
  // /srv/alpha.
  EXPECT_EQ(v().current_dir(), "/work/app");  // the launcher's place

  open();
  press("launcher-quick-split");
  EXPECT_FALSE(is_open());
  EXPECT_EQ(v().pending_split_launches, 1u);

  open();
  press("launcher-quick-folder");
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
  act([](WorkspaceView& w, auto&) { w.overlays.close(OverlayKind::FolderPicker); });

  // The settings open on their last tab, or on Accounts from the footer, and a status line
  // written before stays.
  act([](WorkspaceView& w, auto&) {
    // Opening settings from the launcher keeps the last tab and the existing status. Only the
    // footer's account link switches to Accounts.
    w.settings.tab = SettingsTab::environment;
    w.settings.status = SettingsStatus{"Saved.", false};
  });
  open();
  press("launcher-quick-settings");
  EXPECT_FALSE(is_open());
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_EQ(v().settings.tab, SettingsTab::environment);
  EXPECT_EQ(v().settings.status, (SettingsStatus{"Saved.", false}));
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
  act([](WorkspaceView& w, auto&) { w.overlays.close(OverlayKind::Settings); });
  open();
  press("launcher-account-settings");
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_EQ(v().settings.tab, SettingsTab::accounts);
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
}

TEST_F(LauncherTest, CardAndHighlightColours) {
  window.set_content_size({1280, 820});
  open({1200, 42});
  const auto& w = v().appearance.theme.words;
  Rect card = bounds("launcher-menu-card");
  // Anchored at 1200 in a 1280 px window, the card is pushed left to 1280 − 286 − 8 = 986.
  EXPECT_EQ(card.x, 1280 - 294);
  // Inside the border, below the search row's text.
  EXPECT_EQ(pixel(card.x + 3, card.y + 32), w[3]);
  EXPECT_EQ(pixel(card.right() - 3, card.y + 32), w[3]);
  Rect first = bounds("launcher-row-0");
  Rect second = bounds("launcher-row-1");
  // The selected row is drawn on word 5 and the others on the card's word 3. Down moves the
  // highlight to the second row.
  EXPECT_EQ(pixel(first.x + 4, first.y + first.height / 2), w[5]);
  EXPECT_EQ(pixel(second.x + 4, second.y + second.height / 2), w[3]);
  key("down");
  EXPECT_EQ(pixel(first.x + 4, first.y + first.height / 2), w[3]);
  EXPECT_EQ(pixel(second.x + 4, second.y + second.height / 2), w[5]);
}

}  // namespace
}  // namespace wexl::ui::launcher_test
