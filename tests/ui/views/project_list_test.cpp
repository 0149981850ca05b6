// The order of a project group's sessions: the parent/child tree and the Split Tab blocks.

#include "ui/views/project_list.h"

#include <gtest/gtest.h>

#include "tests/ui/views/sidebar_fixture.h"

namespace wexl::ui {
namespace {

using wexl::ui::testing::make_session;

// "title@depth" for plain rows, "[title title]" for a block.
std::vector<std::string> listing(const ProjectGroup& group, const std::vector<WorkspaceTab>& tabs) {
  std::vector<std::string> out;
  for (const ProjectListEntry& e : project_list_entries(group, tabs)) {
    if (e.tab) {
      std::string block = "[";
      for (const auto& [s, depth] : e.rows) {
        block += (block.size() > 1 ? " " : "") + s->title + "@" + std::to_string(depth);
      }
      out.push_back(block + "]");
    } else {
      out.push_back(e.rows[0].first->title + "@" + std::to_string(e.rows[0].second));
    }
  }
  return out;
}

ProjectGroup group_of(const std::vector<SessionSummary>& sessions) {
  ProjectGroup g{.name = "p", .path = "/p", .host_id = local_host_id()};
  for (const SessionSummary& s : sessions) g.sessions.push_back(&s);
  return g;
}

WorkspaceTab split_tab(const SessionId& a, const SessionId& b) {
  return {SplitNode::split(SplitDirection::right, 0.5f, SplitNode::leaf(a), SplitNode::leaf(b)), a};
}

// Group order is B, A, C, D: A is the only root, B and C are its children and D is B's. Children
// come right after their parent, depth-first and in group order, so B's subtree (D) comes before
// C.
TEST(ProjectList, ChildrenFollowTheirParentInGroupOrder) {
  SessionSummary a = make_session("A", "/p"), b = make_session("B", "/p"),
                 c = make_session("C", "/p"), d = make_session("D", "/p");
  b.parent_session_id = a.id;
  c.parent_session_id = a.id;
  d.parent_session_id = b.id;
  std::vector<SessionSummary> sessions = {b, a, c, d};
  EXPECT_EQ(listing(group_of(sessions), {}),
            (std::vector<std::string>{"A@0", "B@1", "D@2", "C@1"}));
}

// The child's parent sits in another group, so the child is treated as a root at depth 0. X and Y
// name each other as parent, so neither is a root and the walk from the roots never reaches them.
TEST(ProjectList, AParentOutsideTheGroupPutsTheChildAtTheTopAndCyclesAreNotVisited) {
  SessionSummary elsewhere = make_session("elsewhere", "/q");
  SessionSummary child = make_session("child", "/p");
  child.parent_session_id = elsewhere.id;
  SessionSummary x = make_session("X", "/p"), y = make_session("Y", "/p");
  x.parent_session_id = y.id;
  y.parent_session_id = x.id;
  std::vector<SessionSummary> sessions = {child, x, y};
  EXPECT_EQ(listing(group_of(sessions), {}), (std::vector<std::string>{"child@0"}));
}

// The first tab holds only A, so A stays a plain row. Without the second tab the order would be A,
// B, C@1, D; the block takes the place of C, its earliest member in that order.
TEST(ProjectList, SessionsSharingASplitTabFormOneBlockAtTheFirstMember) {
  SessionSummary a = make_session("A", "/p"), b = make_session("B", "/p"),
                 c = make_session("C", "/p"), d = make_session("D", "/p");
  c.parent_session_id = b.id;
  std::vector<SessionSummary> sessions = {a, b, c, d};
  // The tab shows D on the left and C (a child, depth 1 in the tree) on the right.
  std::vector<WorkspaceTab> tabs = {{SplitNode::leaf(a.id), a.id}, split_tab(d.id, c.id)};
  auto entries = project_list_entries(group_of(sessions), tabs);
  // Inside a block, rows follow the split's left-to-right order and every depth is 0, even for C.
  EXPECT_EQ(listing(group_of(sessions), tabs),
            (std::vector<std::string>{"A@0", "B@0", "[D@0 C@0]"}));
  // The entry's tab is the index of the tab in `tabs`, here the second one.
  EXPECT_EQ(entries[2].tab, 1u);
}

// Only one side of the split belongs to this group, so no block forms and A is drawn as a plain
// row.
TEST(ProjectList, ASplitWithAnotherGroupsSessionDrawsPlainRows) {
  SessionSummary a = make_session("A", "/p"), other = make_session("other", "/q");
  std::vector<SessionSummary> sessions = {a};
  EXPECT_EQ(listing(group_of(sessions), {split_tab(a.id, other.id)}),
            (std::vector<std::string>{"A@0"}));
}

TEST(ProjectList, FlattenWalksDepthFirst) {
  SessionSummary a = make_session("A", "/p"), b = make_session("B", "/p"),
                 c = make_session("C", "/p");
  // The map's key is the parent's id, with nullopt for the roots; each value lists that parent's
  // children in order.
  SessionChildren children;
  children[std::nullopt] = {&a, &c};
  children[a.id] = {&b};
  std::vector<TreeEntry> out;
  flatten_folder_tree(std::nullopt, 0, children, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], TreeEntry(&a, 0));
  EXPECT_EQ(out[1], TreeEntry(&b, 1));
  EXPECT_EQ(out[2], TreeEntry(&c, 0));
  // Started below a session, depths count from the given one.
  out.clear();
  // The given depth goes to the first level of children rather than depth + 1, so B, A's child,
  // gets 5.
  flatten_folder_tree(a.id, 5, children, out);
  EXPECT_EQ(out, std::vector<TreeEntry>{TreeEntry(&b, 5)});
}

}  // namespace
}  // namespace wexl::ui
