// The tab strip alone: selecting, ⌃Tab's neighbour, and the one way a session leaves the tabs,
// with the active tab following its tab or falling to the last one.

#include "ui/app/tab_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexl::ui {
namespace {

// Drives TabStrip on its own, with no view or daemon. ses builds ids by prefixing "ses_". tab
// builds a chain of right splits. shape flattens each tab back into its leaf names with that
// prefix cut off, so an expectation reads like {"a", "bc"}. Each test seeds tabs through strip_of,
// applies one kind of change (removing, selecting, adding, splitting, placing, settling or
// moving), then checks both the tab shapes and the active index, since an operation that drops a
// tab before the active one must shift that index.
SessionId ses(const std::string& text) { return *SessionId::parse("ses_" + text); }

// A tab of the given panes split to the right in order, focused on the first.
WorkspaceTab tab(std::vector<std::string> ids) {
  // ids must not be empty because ids[0] is read unguarded; each later id is split off the
  // previous leaf, so {"b", "c"} gives b|c focused on b.
  SplitNode root = SplitNode::leaf(ses(ids[0]));
  for (size_t i = 1; i < ids.size(); ++i) {
    root.split_leaf(ses(ids[i - 1]), ses(ids[i]), SplitDirection::right);
  }
  return WorkspaceTab{std::move(root), ses(ids[0])};
}

// Each tab as its sessions joined, for compact expectations: {"ab", "c"}.
std::vector<std::string> shape(const TabStrip& strip) {
  std::vector<std::string> out;
  for (const WorkspaceTab& t : strip.tabs()) {
    std::vector<SessionId> leaves;
    t.root.leaves(leaves);
    std::string joined;
    // substr(4) cuts the four-character "ses_" prefix that ses added, so the tab b|c reads "bc".
    for (const SessionId& s : leaves) joined += s.str().substr(4);
    out.push_back(joined);
  }
  return out;
}

TabStrip strip_of(std::vector<WorkspaceTab> tabs, std::optional<size_t> active) {
  TabStrip strip;
  // set_tabs runs before set_active so the index applies to the new tabs; nothing here checks the
  // index against the tab count.
  strip.set_tabs(std::move(tabs));
  strip.set_active(active);
  return strip;
}

TEST(TabStrip, RemovingASessionDropsEmptiedTabsAndTheActiveTabFollows) {
  struct Case {
    const char* name;
    std::optional<size_t> active;
    std::string removed;
    std::vector<std::string> tabs;
    std::optional<size_t> active_after;
  };
  // Tabs: "a", "bc", "d", "e".
  const Case cases[] = {
      {"a split loses a pane, nothing moves", 1, "c", {"a", "b", "d", "e"}, 1},
      {"a tab before the active one goes", 2, "a", {"bc", "d", "e"}, 1},
      {"a tab after the active one goes", 0, "e", {"a", "bc", "d"}, 0},
      {"the active tab goes: the last one is active", 0, "a", {"bc", "d", "e"}, 2},
      {"the active last tab goes", 3, "e", {"a", "bc", "d"}, 2},
      {"no active tab stays none", std::nullopt, "d", {"a", "bc", "e"}, std::nullopt},
      {"a session no tab shows", 1, "z", {"a", "bc", "d", "e"}, 1},
  };
  // For "a tab before the active one goes", index 2 is tab "d"; dropping tab "a" shifts "d" to
  // index 1, so the index follows its tab. When the active tab itself goes, the index falls to the
  // last remaining tab, 2 of 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TabStrip strip = strip_of({tab({"a"}), tab({"b", "c"}), tab({"d"}), tab({"e"})}, c.active);
    strip.remove_session(ses(c.removed));
    EXPECT_EQ(shape(strip), c.tabs);
    EXPECT_EQ(strip.active(), c.active_after);
  }
  // Emptying the only tab leaves no tabs, so both the index and active_tab are empty.
  TabStrip only = strip_of({tab({"a"})}, 0);
  only.remove_session(ses("a"));
  EXPECT_TRUE(only.tabs().empty());
  EXPECT_FALSE(only.active());
  EXPECT_FALSE(only.active_tab());
}

TEST(TabStrip, SelectShowsTheHoldingTabOrOpensOne) {
  TabStrip strip = strip_of({tab({"a"}), tab({"b", "c"})}, 0);
  // select returns the leaves of the tab it now shows, in split order, and moves both the active
  // index and that tab's focus onto the chosen session.
  EXPECT_EQ(strip.select(ses("c")), (std::vector<SessionId>{ses("b"), ses("c")}));
  EXPECT_EQ(strip.active(), 1u);
  EXPECT_EQ(strip.focused(), ses("c"));
  EXPECT_EQ(strip.active_tab()->focused, ses("c"));
  // A session that no tab holds is appended as a tab of its own and becomes active.
  EXPECT_EQ(strip.select(ses("d")), (std::vector<SessionId>{ses("d")}));
  EXPECT_EQ(shape(strip), (std::vector<std::string>{"a", "bc", "d"}));
  EXPECT_EQ(strip.active(), 2u);
  // add appends a tab only for an unseen session and, unlike select, leaves the active index at 2.
  strip.add(ses("d"));  // shown already
  strip.add(ses("e"));
  EXPECT_EQ(shape(strip), (std::vector<std::string>{"a", "bc", "d", "e"}));
  EXPECT_EQ(strip.active(), 2u);
  // Index 9 with four tabs resolves to no active tab, so cycling focus has nothing to act on and
  // returns false.
  strip.set_active(9);
  EXPECT_FALSE(strip.active_tab());
  EXPECT_FALSE(strip.cycle_focus(false));
}

TEST(TabStrip, NeighbourWrapsBothWays) {
  struct Case {
    std::optional<size_t> active;
    bool backward;
    std::string expected;
  };
  // Tabs a, bc, d; the neighbour is the focused session of the next or previous tab, with
  // wrap-around. From 2 forward gives tab 0, "a"; backward gives tab 1, focused on its first pane
  // "b". No active index gives the same answers as index 0.
  const Case cases[] = {{2, false, "a"},
                        {2, true, "b"},
                        {std::nullopt, false, "b"},
                        {std::nullopt, true, "d"},
                        {0, true, "d"}};
  for (const Case& c : cases) {
    TabStrip strip = strip_of({tab({"a"}), tab({"b", "c"}), tab({"d"})}, c.active);
    EXPECT_EQ(strip.neighbour(c.backward), ses(c.expected));
  }
  // With one tab there is no other tab to name.
  EXPECT_FALSE(strip_of({tab({"a"})}, 0).neighbour(false));
}

TEST(TabStrip, SplittingIntoTheActiveTabTakesTheSessionFromElsewhere) {
  TabStrip strip = strip_of({tab({"a"}), tab({"b"}), tab({"c"})}, 2);
  // From a, b, c with c active, "a" leaves its tab, which empties and goes, so the index drops
  // from 2 to 1 and the active tab becomes c split right to a, focused on a.
  ASSERT_TRUE(strip.split_into_active(ses("a"), SplitDirection::right));
  EXPECT_EQ(shape(strip), (std::vector<std::string>{"b", "ca"}));
  EXPECT_EQ(strip.active(), 1u);
  EXPECT_EQ(strip.focused(), ses("a"));
  // c already sits in the active tab, and with no active tab there is nowhere to split into; both
  // calls return false and leave the shape unchanged.
  EXPECT_FALSE(strip.split_into_active(ses("c"), SplitDirection::right));  // shown there
  strip.set_active(std::nullopt);
  EXPECT_FALSE(strip.split_into_active(ses("b"), SplitDirection::right));
  EXPECT_EQ(shape(strip), (std::vector<std::string>{"b", "ca"}));
}

TEST(TabStrip, ALaunchedSessionGoesBesideItsOriginAndLeavesOtherTabs) {
  // An event showed the new session "n" in a tab of its own before the launch's answer came.
  TabStrip strip = strip_of({tab({"a"}), tab({"n"}), tab({"o"})}, 1);
  // n is split down from its origin o; n's own tab empties and goes, the index lands on o's tab at
  // 1, and focus moves to n.
  ASSERT_TRUE(strip.place_beside(ses("n"), SplitTarget{ses("o"), SplitDirection::down}));
  EXPECT_EQ(shape(strip), (std::vector<std::string>{"a", "on"}));
  EXPECT_EQ(strip.active(), 1u);
  EXPECT_EQ(strip.focused(), ses("n"));
  // The origin is gone: the session only leaves the other tabs.
  EXPECT_FALSE(strip.place_beside(ses("a"), SplitTarget{ses("x"), SplitDirection::right}));
  EXPECT_EQ(shape(strip), (std::vector<std::string>{"on"}));
  EXPECT_EQ(strip.active(), 0u);
}

TEST(TabStrip, SettlingKeepsLiveSessionsInOrderAndTheFocusedSessionsTab) {
  TabStrip strip = strip_of({tab({"a", "b"}), tab({"c"}), tab({"d"})}, 0);
  strip.set_focused(ses("d"));
  // The live sessions are a, d and e, so b and c go with their tabs, e gets a new tab at the end,
  // and the index follows the focused d to 1.
  strip.settle({ses("a"), ses("d"), ses("e")}, {ses("e"), ses("d"), ses("a")});
  EXPECT_EQ(shape(strip), (std::vector<std::string>{"a", "d", "e"}));
  EXPECT_EQ(strip.active(), 1u);
  // Settling without the focused d drops its tab and clears both the index and the focus instead
  // of moving them to a.
  strip.settle({ses("a")}, {ses("a")});
  EXPECT_EQ(shape(strip), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(strip.active());
  EXPECT_FALSE(strip.focused());
}

TEST(TabStrip, ASessionBesideOthersMovesToItsOwnTab) {
  TabStrip strip = strip_of({tab({"a", "b"}), tab({"c"})}, 0);
  // a leaves the split "ab" and is appended as a tab of its own; c is already alone and so stays
  // where it is.
  strip.move_to_own_tab(ses("a"));
  strip.move_to_own_tab(ses("c"));  // alone: stays
  EXPECT_EQ(shape(strip), (std::vector<std::string>{"b", "c", "a"}));
}

}  // namespace
}  // namespace wexl::ui
