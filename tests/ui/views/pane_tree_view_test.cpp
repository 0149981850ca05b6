// The pane tree on the offscreen platform: the layout of splits and leaves, the layout facts each
// terminal pane is handed, placeholders, the header and the hover cluster in pixels, and which
// controller operation each press decides on.

#include "ui/views/pane_tree_view.h"

#include <gtest/gtest.h>

#include "tests/ui/views/views_fixture.h"
#include "ui/pane/grid_fit.h"

namespace wexl::ui::viewtest {
namespace {

const SessionId A = sid("ses_A"), B = sid("ses_B"), C = sid("ses_C"), D = sid("ses_D"),
                E = sid("ses_E");

SplitNode leaf(const SessionId& s) { return SplitNode::leaf(s); }
SplitNode split(SplitDirection axis, float ratio, SplitNode a, SplitNode b) {
  return SplitNode::split(axis, ratio, std::move(a), std::move(b));
}
constexpr auto R = SplitDirection::right;
constexpr auto Dn = SplitDirection::down;

class PaneTreeTest : public ViewsFixture {
 protected:
  // Draws `tree` as the window layout would: the whole window, in a split when it has two
  // leaves or more.
  void show_tree(SplitNode tree) {
    const bool in_split = tree.leaf_count() >= 2;
    show(
        [tree = std::move(tree), in_split](WorkspaceView& v, WindowCore& w, WorkspaceView::Cx& cx) {
          return render_pane_tree(v, tree, in_split, v.appearance.theme, w, cx);
        });
  }
  void with_panes(std::initializer_list<SessionId> ids, const SessionId& focused) {
    make_view();
    for (const SessionId& s : ids) add_pane(s);
    act([&](WorkspaceView& v, auto&) { v.tab_strip.set_focused(focused); });
  }
  Rect leaf_box(const SessionId& s) { return box("pane-leaf-" + s.str()); }
  // The grid a pane has, and the one its drawn box holds: the leaf less its header in a split.
  GridSize grid_of(const SessionId& s) { return {pane_of(s).cols(), pane_of(s).rows()}; }
  GridSize grid_for_leaf(const SessionId& s, float header) {
    Rect leaf = leaf_box(s);
    GridSize fit = fit_grid(13, {leaf.width, leaf.height - header});
    return {std::max(fit.cols, kMinGridCols), std::max(fit.rows, kMinGridRows)};
  }
};

TEST_F(PaneTreeTest, OnePaneHasNoHeaderNoCloseAndAFloatingCluster) {
  with_panes({A}, A);
  show_tree(leaf(A));

  const TerminalPaneView& p = pane_of(A);
  EXPECT_EQ(grid_of(A), (GridSize{159, 44}));  // (1280 - 24) / 7.852, (820 - 16) / 18
  EXPECT_FALSE(p.in_split);
  EXPECT_TRUE(p.is_focused_pane);
  EXPECT_EQ(find("pane-close-ses_A"), nullptr);

  Rect leaf = leaf_box(A);
  EXPECT_EQ(leaf.width, 1280);
  EXPECT_EQ(leaf.height, 820);
  // The cluster's 1 px border and 2 px padding lie between its corner and the buttons.
  Rect right = box("pane-split-r-ses_A"), down = box("pane-split-d-ses_A");
  EXPECT_EQ(right.y, 8 + 3);
  EXPECT_EQ(down.x + down.width, 1280 - 10 - 3);
  EXPECT_EQ(right.width, 22);
  EXPECT_EQ(down.x, right.x + 22 + 2);

  // Invisible until the pointer is over the pane, then drawn on word 3.
  Point in_cluster{right.x + 2, right.y + 2};
  EXPECT_EQ(pixel(in_cluster.x, in_cluster.y), word(0));
  hover(centre(leaf));
  EXPECT_EQ(pixel(in_cluster.x, in_cluster.y), word(3));
  hover({-5, -5});
  EXPECT_EQ(pixel(in_cluster.x, in_cluster.y), word(0));
}

TEST_F(PaneTreeTest, SplitRightDrawsTwoEvenColumnsWithADivider) {
  with_panes({A, B}, A);
  show_tree(split(R, 0.5f, leaf(A), leaf(B)));

  Rect a = leaf_box(A), b = leaf_box(B);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.width, 639);  // the divider takes the first column's last pixel
  EXPECT_EQ(b.x, 640);
  EXPECT_EQ(b.width, 640);
  EXPECT_EQ(a.height, 820);
  EXPECT_EQ(pixel(639, 400), word(7));
  for (const SessionId& s : {A, B}) {
    const TerminalPaneView& p = pane_of(s);
    EXPECT_EQ(grid_of(s), (GridSize{78, 43}));  // (639 or 640 - 24) / 7.852, (796 - 16) / 18
    EXPECT_TRUE(p.in_split);
    EXPECT_NE(find("pane-close-" + s.str()), nullptr);
  }
  EXPECT_TRUE(pane_of(A).is_focused_pane);
  EXPECT_FALSE(pane_of(B).is_focused_pane);
  // The buttons sit in the 24 px header, above the terminal.
  Rect button = box("pane-split-r-ses_B");
  EXPECT_LE(button.y + button.height, 24);
  EXPECT_EQ(window.root_box().children.at(0).children.at(1).children.at(0).children.at(1).bounds.y,
            24);
}

TEST_F(PaneTreeTest, EachGridFollowsItsDrawnBoxAndTheHalvesStayEven) {
  struct Case {
    const char* name;
    SplitNode tree;
    SessionId probe;
    GridSize expect;
  };
  Case cases[] = {
      // (640 - 24) / 7.852, (410 - 24 - 16) / 18
      {"right then down", split(R, 0.5f, leaf(A), split(Dn, 0.5f, leaf(B), leaf(C))), C, {78, 20}},
      // 80 px wide: the floor of 120 / 7.852 columns, and at least 20.
      {"deep",
       split(R, 0.5f, leaf(A),
             split(R, 0.5f, leaf(B), split(R, 0.5f, leaf(C), split(R, 0.5f, leaf(D), leaf(E))))),
       E,
       {20, 43}},
      {"ratio 0.9 drawn even", split(Dn, 0.9f, leaf(A), leaf(B)), A, {159, 20}},
      {"ratio 0.05 drawn even", split(R, 0.05f, leaf(A), leaf(B)), B, {78, 43}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_panes({A, B, C, D, E}, A);
    show_tree(std::move(c.tree));
    EXPECT_EQ(grid_of(c.probe), c.expect);
    EXPECT_EQ(grid_of(c.probe), grid_for_leaf(c.probe, 24));
  }

  with_panes({A, B, C}, A);
  show_tree(split(R, 0.5f, leaf(A), split(Dn, 0.9f, leaf(B), leaf(C))));
  Rect b = leaf_box(B), c = leaf_box(C);
  EXPECT_EQ(b.x, 640);
  EXPECT_EQ(b.height, 409);  // 410 less the divider
  EXPECT_EQ(c.y, 410);
  EXPECT_EQ(c.height, 410);
  EXPECT_EQ(pixel(900, 409), word(7));
}

TEST_F(PaneTreeTest, OnlyTheFocusedHeaderIsWord0WithAnAccentDotOthersHighlightOnHover) {
  with_panes({A, B}, A);
  show_tree(split(R, 0.5f, leaf(A), leaf(B)));
  Rect a = leaf_box(A), b = leaf_box(B);
  Point a_mid{a.x + a.width / 2, a.y + 11}, b_mid{b.x + b.width / 2, b.y + 11};
  EXPECT_EQ(pixel(a_mid.x, a_mid.y), word(0));
  EXPECT_EQ(pixel(b_mid.x, b_mid.y), word(3));
  EXPECT_EQ(pixel(a.x + 11, a.y + 11), word(11));  // the focus dots, 8 px in
  EXPECT_EQ(pixel(b.x + 11, b.y + 11), word(7));
  EXPECT_EQ(pixel(a.x + a.width / 2, a.y + 23), word(7));  // the header's bottom border

  hover(b_mid);
  EXPECT_EQ(pixel(b_mid.x, b_mid.y), word(4));
  hover(a_mid);
  EXPECT_EQ(pixel(a_mid.x, a_mid.y), word(0));
  EXPECT_EQ(pixel(b_mid.x, b_mid.y), word(3));
}

TEST_F(PaneTreeTest, HeaderShowsTitleAndAttentionOrTheIdOfAnUnknownSession) {
  with_panes({}, A);
  act([&](WorkspaceView& v, auto&) {
    SessionSummary a = shell("ses_A", "build");
    a.attention = AttentionState::unread_result;
    SessionSummary b = shell("ses_B", "tests");
    b.attention = AttentionState::needs_input;
    v.link.snapshot.sessions = {a, b};
  });
  show_tree(split(R, 0.5f, leaf(A), split(Dn, 0.5f, leaf(B), leaf(C))));
  auto header_texts = [&](const SessionId& s) {
    const Element* leaf = find("pane-leaf-" + s.str());
    return leaf ? texts(&leaf->children.at(0)) : std::vector<std::string>{};
  };
  EXPECT_EQ(header_texts(A), (std::vector<std::string>{"build", "✓"}));
  EXPECT_EQ(header_texts(B), (std::vector<std::string>{"tests"}));
  EXPECT_EQ(header_texts(C), (std::vector<std::string>{"ses_C"}));

  // B's needs-input dot sits right after its title; an idle session has none.
  Rect bl = leaf_box(B);
  window.build_frame();
  RgbaImage image = renderer.render(window);
  bool amber = false;
  for (int x = int(bl.x); x < int(bl.x) + 200 && !amber; ++x) {
    amber = (image.at(x, int(bl.y) + 11) & 0xffffff) == word(14);
  }
  EXPECT_TRUE(amber);
}

TEST_F(PaneTreeTest, PlaceholdersSayExitedOnlyForAnExitedLocalSession) {
  struct Case {
    const char* name;
    std::optional<SessionSummary> session;
    const char* line;
  };
  SessionSummary exited = shell("ses_A", "x");
  exited.lifecycle = session_lifecycle::Exited{1};
  SessionSummary remote = exited;
  remote.target_id = *HostId::parse("hst_box");
  SessionSummary running = shell("ses_A", "x");
  const Case cases[] = {
      {"exited here", exited, "Session exited — press ⌘W or × to close"},
      {"exited remote", remote, "Attaching…"},
      {"running here", running, "Attaching…"},
      {"not listed", std::nullopt, "Attaching…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_panes({}, A);
    act([&](WorkspaceView& v, auto&) {
      if (c.session) v.link.snapshot.sessions = {*c.session};
    });
    show_tree(leaf(A));
    EXPECT_EQ(texts(find("pane-leaf-ses_A")), std::vector<std::string>{c.line});
    EXPECT_EQ(pixel(640, 600), word(0));
  }

  // In a split the placeholder of an unfocused pane is drawn on word 1.
  with_panes({}, A);
  show_tree(split(R, 0.5f, leaf(A), leaf(B)));
  EXPECT_EQ(pixel(320, 600), word(0));
  EXPECT_EQ(pixel(960, 600), word(1));
}

TEST_F(PaneTreeTest, ButtonsCallTheirOperationForTheirPaneOnlyAndStopThePress) {
  with_panes({A, B}, A);
  show_tree(split(R, 0.5f, leaf(A), leaf(B)));

  press(centre(box("pane-split-r-ses_B")));
  EXPECT_EQ(calls, (std::vector<Call>{{"split_session", {"ses_B", "right", "terminal"}}}));
  calls.clear();
  press(centre(box("pane-split-d-ses_A")));
  EXPECT_EQ(calls, (std::vector<Call>{{"split_session", {"ses_A", "down", "terminal"}}}));
  calls.clear();
  press(centre(box("pane-close-ses_B")));
  EXPECT_EQ(calls, (std::vector<Call>{{"close_session", {"ses_B"}}}));
}

TEST_F(PaneTreeTest, PressingAPaneFocusesItOrTakesTheKeysBackFromTheDraft) {
  with_panes({A, B}, A);
  show_tree(split(R, 0.5f, leaf(A), leaf(B)));
  const Rect a = leaf_box(A), b = leaf_box(B);

  // The focused pane while the peer bar's draft has the keys: the header press restores focus.
  window.focus(v().swarm_focus);
  press({a.x + a.width / 2, a.y + 11});
  EXPECT_EQ(calls, (std::vector<Call>{{"restore_focus", {}}}));
  EXPECT_EQ(window.focused(), pane_of(A).focus_handle());

  // The same with the sidebar filter.
  calls.clear();
  window.focus(v().sidebar_filter_focus);
  press({a.x + a.width / 2, a.y + 11});
  EXPECT_EQ(calls, (std::vector<Call>{{"restore_focus", {}}}));

  // While its terminal has the keys nothing is decided and nothing moves.
  calls.clear();
  press(centre(a));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(window.focused(), pane_of(A).focus_handle());

  // Another pane: select it, then put the focus where the view says.
  press(centre(b));
  EXPECT_EQ(calls, (std::vector<Call>{{"select_session", {"ses_B"}}}));
  EXPECT_EQ(v().tab_strip.focused(), B);
  EXPECT_EQ(window.focused(), pane_of(B).focus_handle());
}

TEST_F(PaneTreeTest, ListenersOfAViewThatIsGoneDoNothing) {
  with_panes({A, B}, A);
  show_tree(split(R, 0.5f, leaf(A), leaf(B)));
  Point split_r = centre(box("pane-split-r-ses_B")), body = centre(leaf_box(B));
  // Keep the frame (and its listeners) while the view goes; the fixture's own release waits for
  // the view's background work and link threads, which could otherwise re-create the state
  // directory after the test removed it.
  close_view();
  window.mouse_down({MouseButton::Left, split_r});
  window.mouse_down({MouseButton::Left, body});
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace wexl::ui::viewtest
