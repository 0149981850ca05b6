/*
 * Tests SplitNode, a binary tree whose leaves hold session ids and whose splits hold an axis, a
 * ratio and two children, and WorkspaceTab, which pairs such a tree with a focused session id.
 * Small helpers build trees from short names and print them back as compact text, so each case
 * compares one string instead of walking the tree. The cases cover counting, listing and searching
 * leaves in tree order, pruning every leaf of a session, splitting the first matching leaf and
 * deep copies. They also cover how a tab moves or keeps its focus when it cycles, splits or loses
 * a session.
 */
#include "ui/pane/split_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace wexl::ui {
namespace {

constexpr SplitDirection R = SplitDirection::right;
constexpr SplitDirection D = SplitDirection::down;

// The name gets the "ses_" prefix and the parse result is dereferenced, so it must be a name
// SessionId::parse accepts. show and names strip the four prefix characters off again with
// substr(4).
SessionId id(const std::string& name) { return *SessionId::parse("ses_" + name); }
SplitNode L(const std::string& name) { return SplitNode::leaf(id(name)); }
// The ratio defaults to 0.5, which show leaves out, so only other ratios appear in the expected
// strings.
SplitNode S(SplitDirection axis, SplitNode first, SplitNode second, float ratio = 0.5f) {
  return SplitNode::split(axis, ratio, std::move(first), std::move(second));
}

// "a" for a leaf, "(a | b)" side by side, "(a / b)" stacked, "@0.3" after a ratio other than 0.5.
std::string show(const SplitNode& node) {
  if (const auto* leaf = std::get_if<SplitNode::Leaf>(&node.node)) {
    return leaf->session_id.str().substr(4);
  }
  const auto& s = std::get<SplitNode::Split>(node.node);
  std::string text = "(" + show(*s.first) + (s.axis == R ? " | " : " / ") + show(*s.second) + ")";
  // std::to_string prints six decimals: 0.3f gives "0.300000", and substr(0, 3) keeps "0.3".
  if (s.ratio != 0.5f) text += "@" + std::to_string(s.ratio).substr(0, 3);
  return text;
}

std::string names(const SplitNode& node) {
  // leaves appends to the vector, so "keep" must still lead the result, e.g. "keep a b c d ".
  std::vector<SessionId> out{id("keep")};  // what the list held before stays in front
  node.leaves(out);
  std::string text;
  for (const auto& s : out) text += s.str().substr(4) + " ";
  return text;
}

// a | (b / (c | d)@0.3)@0.7
SplitNode nested() { return S(R, L("a"), S(D, L("b"), S(R, L("c"), L("d"), 0.3f)), 0.7f); }

TEST(SplitTree, CountsListsAndSearchesInTreeOrder) {
  SplitNode tree = nested();
  EXPECT_EQ(tree.leaf_count(), 4u);
  EXPECT_EQ(L("a").leaf_count(), 1u);
  EXPECT_EQ(names(tree), "keep a b c d ");
  EXPECT_TRUE(tree.contains(id("d")));
  EXPECT_FALSE(tree.contains(id("e")));
  // Neither "a" nor "b" matches "ab", although the tree holds both.
  EXPECT_FALSE(tree.contains(id("ab")));  // whole texts, not prefixes
}

// remove_leaf consumes the tree and returns nullopt when no leaf is left. When a split loses one
// side, the other side takes its place with its own axis and ratio. Removing b turns (b / (c |
// d)@0.3) into (c | d)@0.3, and the outer @0.7 stays as it was.
TEST(SplitTree, RemoveLeafPrunesEveryLeafOfTheSessionAndLiftsSurvivors) {
  struct Case {
    const char* name;
    SplitNode tree;
    const char* remove;
    const char* want;  // "" for no tree left
  } cases[] = {
      {"the only leaf", L("a"), "a", ""},
      {"another leaf", L("a"), "b", "a"},
      {"first of a split", S(R, L("a"), L("b")), "a", "b"},
      {"second of a split", S(D, L("a"), L("b")), "b", "a"},
      {"not in the tree", nested(), "z", "(a | (b / (c | d)@0.3))@0.7"},
      {"lifted subtree keeps axis and ratio", nested(), "b", "(a | (c | d)@0.3)@0.7"},
      {"deep leaf", nested(), "d", "(a | (b / c))@0.7"},
      {"whole side", S(R, L("a"), S(D, L("b"), L("b"), 0.2f)), "b", "a"},
      {"both leaves of the session", S(D, L("a"), S(R, L("b"), L("a"), 0.2f), 0.6f), "a", "b"},
      {"every leaf is the session", S(D, L("a"), L("a")), "a", ""},
  };
  // Each case's tree is moved from, so each case runs only once.
  for (auto& c : cases) {
    std::optional<SplitNode> pruned = std::move(c.tree).remove_leaf(id(c.remove));
    EXPECT_EQ(pruned ? show(*pruned) : "", c.want) << c.name;
  }
}

// split_leaf replaces the target leaf with a split of (target, new) along the given axis at ratio
// 0.5, which show omits. It returns false and leaves the tree as it was when the target is
// missing. In the last case, only the a under x is split, and the second a is left as it was.
TEST(SplitTree, SplitLeafSplitsTheFirstMatchOnly) {
  struct Case {
    const char* name;
    SplitNode tree;
    const char* target;
    SplitDirection axis;
    bool found;
    const char* want;
  } cases[] = {
      {"a lone leaf", L("a"), "a", D, true, "(a / n)"},
      {"missing target", nested(), "z", D, false, "(a | (b / (c | d)@0.3))@0.7"},
      {"deep leaf, others untouched", nested(), "c", D, true, "(a | (b / ((c / n) | d)@0.3))@0.7"},
      {"first in tree order", S(R, S(D, L("x"), L("a")), L("a")), "a", R, true,
       "((x / (a | n)) | a)"},
  };
  for (auto& c : cases) {
    // The split happens in place, so show reads the changed tree.
    EXPECT_EQ(c.tree.split_leaf(id(c.target), id("n"), c.axis), c.found) << c.name;
    EXPECT_EQ(show(c.tree), c.want) << c.name;
  }
}

// After the copy is changed, the original still prints as before, so the two share no children.
// Assigning the original again makes them equal once more.
TEST(SplitTree, CopiesAreDeep) {
  SplitNode original = nested();
  SplitNode copy = original;
  EXPECT_EQ(copy, original);
  ASSERT_TRUE(copy.split_leaf(id("d"), id("n"), D));
  EXPECT_NE(copy, original);
  EXPECT_EQ(show(original), "(a | (b / (c | d)@0.3))@0.7");
  copy = original;
  EXPECT_EQ(show(copy), show(original));
}

// cycle_focus moves to the next or previous leaf in tree order and wraps at either end. With a
// single leaf it returns nullopt and the focus stays. A focus that is not in the tree moves
// forward to b, the second leaf, or backward to d, the last leaf.
TEST(WorkspaceTab, CycleFocusWrapsInTreeOrder) {
  struct Case {
    const char* name;
    SplitNode tree;
    const char* focused;
    bool backward;
    const char* want;  // "" for no move
  } cases[] = {
      {"one leaf forward", L("a"), "a", false, ""},
      {"one leaf backward", L("a"), "a", true, ""},
      {"forward", nested(), "b", false, "c"},
      {"backward", nested(), "c", true, "b"},
      {"forward from the last", nested(), "d", false, "a"},
      {"backward from the first", nested(), "a", true, "d"},
      {"focus not found, forward", nested(), "z", false, "b"},
      {"focus not found, backward", nested(), "z", true, "d"},
  };
  for (auto& c : cases) {
    WorkspaceTab tab{std::move(c.tree), id(c.focused)};
    std::optional<SessionId> moved = tab.cycle_focus(c.backward);
    // An empty want means no move is expected.
    if (*c.want == '\0') {
      EXPECT_FALSE(moved) << c.name;
      EXPECT_EQ(tab.focused, id(c.focused)) << c.name;
    } else {
      EXPECT_EQ(moved, id(c.want)) << c.name;
      EXPECT_EQ(tab.focused, id(c.want)) << c.name;
    }
  }
}

// split_focused splits the focused leaf to the right with the added session and moves the focus to
// it. It refuses when the added session already appears anywhere, the focus included, or when the
// focus is not a leaf; on refusal the tree and the focus are left as they were.
TEST(WorkspaceTab, SplitFocusedRefusesASessionShownAnywhereAndAFocusThatIsNoLeaf) {
  struct Case {
    const char* name;
    SplitNode tree;
    const char* focused;
    const char* added;
    bool made;
    const char* want_tree;
    const char* want_focus;
  } cases[] = {
      {"split of the focus", nested(), "c", "n", true, "(a | (b / ((c | n) | d)@0.3))@0.7", "n"},
      {"already the focus", nested(), "c", "c", false, "(a | (b / (c | d)@0.3))@0.7", "c"},
      {"shown elsewhere", nested(), "c", "a", false, "(a | (b / (c | d)@0.3))@0.7", "c"},
      {"focus is no leaf", nested(), "z", "n", false, "(a | (b / (c | d)@0.3))@0.7", "z"},
  };
  for (auto& c : cases) {
    WorkspaceTab tab{std::move(c.tree), id(c.focused)};
    EXPECT_EQ(tab.split_focused(id(c.added), R), c.made) << c.name;
    EXPECT_EQ(show(tab.root), c.want_tree) << c.name;
    EXPECT_EQ(tab.focused, id(c.want_focus)) << c.name;
  }
}

// remove_session prunes the session and returns false, keeping the tree, when nothing would be
// left. A removed focus moves to the leaf after it in tree order, or to the leaf before it if it
// was last: removing b focuses c, and removing c focuses b. A focus missing from the tree moves to
// the first leaf, a.
TEST(WorkspaceTab, RemoveSessionPrunesAndMovesAFocusThatWasRemoved) {
  // This is a factory, so each case gets its own tree to move from.
  auto abc = [] { return S(R, L("a"), S(D, L("b"), L("c"), 0.4f)); };
  struct Case {
    const char* name;
    SplitNode tree;
    const char* focused;
    const char* removed;
    bool kept;
    const char* want_tree;
    const char* want_focus;
  } cases[] = {
      {"middle, focused", abc(), "b", "b", true, "(a | c)", "c"},
      {"last, focused", abc(), "c", "c", true, "(a | b)", "b"},
      {"first, focused", abc(), "a", "a", true, "(b / c)@0.4", "b"},
      {"not focused", abc(), "a", "c", true, "(a | b)", "a"},
      {"not in the tree", abc(), "b", "z", true, "(a | (b / c)@0.4)", "b"},
      {"focus not in the tree either", abc(), "z", "z", true, "(a | (b / c)@0.4)", "a"},
      {"the only session", L("a"), "a", "a", false, "a", "a"},
      {"every leaf of the session", S(R, L("a"), L("a")), "a", "a", false, "(a | a)", "a"},
  };
  for (auto& c : cases) {
    WorkspaceTab tab{std::move(c.tree), id(c.focused)};
    EXPECT_EQ(tab.remove_session(id(c.removed)), c.kept) << c.name;
    EXPECT_EQ(show(tab.root), c.want_tree) << c.name;
    EXPECT_EQ(tab.focused, id(c.want_focus)) << c.name;
  }
}

}  // namespace
}  // namespace wexl::ui
