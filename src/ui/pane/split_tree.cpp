/*
 * Recursive operations on a tab's split tree, plus the tab's focus bookkeeping. leaves gives the
 * tree order that cycle_focus and remove_session index into. split_leaf edits the tree in place,
 * while remove_leaf rebuilds it by value. The tab methods keep `focused` on a leaf after each
 * change they make.
 */
#include "ui/pane/split_tree.h"

#include <algorithm>

namespace wexl::ui {

size_t SplitNode::leaf_count() const {
  if (std::holds_alternative<Leaf>(node)) return 1;
  const auto& s = std::get<Split>(node);
  return s.first->leaf_count() + s.second->leaf_count();
}

void SplitNode::leaves(std::vector<SessionId>& out) const {
  if (const auto* l = std::get_if<Leaf>(&node)) {
    out.push_back(l->session_id);
    return;
  }
  const auto& s = std::get<Split>(node);
  s.first->leaves(out);
  s.second->leaves(out);
}

bool SplitNode::contains(const SessionId& session_id) const {
  if (const auto* l = std::get_if<Leaf>(&node)) return l->session_id == session_id;
  const auto& s = std::get<Split>(node);
  return s.first->contains(session_id) || s.second->contains(session_id);
}

// This consumes the tree. Both children are always pruned, so every leaf of the session goes, not
// only the first.
std::optional<SplitNode> SplitNode::remove_leaf(const SessionId& session_id) && {
  if (auto* l = std::get_if<Leaf>(&node)) {
    if (l->session_id == session_id) return std::nullopt;
    return std::move(*this);
  }
  auto& s = std::get<Split>(node);
  std::optional<SplitNode> first = std::move(*s.first).remove_leaf(session_id);
  std::optional<SplitNode> second = std::move(*s.second).remove_leaf(session_id);
  // Example: removing A from Split(A, B) returns B unchanged, with its own axis and ratio.
  if (!first) return second;
  if (!second) return first;
  // When both sides survive, the split is rebuilt with its original axis and ratio.
  return split(s.axis, s.ratio, *std::move(first), *std::move(second));
}

bool SplitNode::split_leaf(const SessionId& target, SessionId new_session, SplitDirection axis) {
  if (auto* l = std::get_if<Leaf>(&node)) {
    if (l->session_id != target) return false;
    *this = split(axis, 0.5f, leaf(target), leaf(std::move(new_session)));
    return true;
  }
  auto& s = std::get<Split>(node);
  // The first child is searched completely before the second, so the id is only moved on a hit.
  if (s.first->contains(target)) return s.first->split_leaf(target, std::move(new_session), axis);
  return s.second->split_leaf(target, std::move(new_session), axis);
}

namespace {

std::vector<SessionId> leaves_of(const SplitNode& tree) {
  std::vector<SessionId> out;
  tree.leaves(out);
  return out;
}

}  // namespace

std::optional<SessionId> WorkspaceTab::cycle_focus(bool backward) {
  std::vector<SessionId> order = leaves_of(root);
  const size_t n = order.size();
  if (n <= 1) return std::nullopt;
  size_t i = 0;
  if (auto it = std::find(order.begin(), order.end(), focused); it != order.end()) {
    i = size_t(it - order.begin());
  }
  // Example: with three leaves and focus at index 0, going backward gives index 2.
  const size_t next = backward ? (i + n - 1) % n : (i + 1) % n;
  focused = order[next];
  return focused;
}

bool WorkspaceTab::split_focused(SessionId new_session, SplitDirection axis) {
  // This keeps each session to at most one leaf in the tab.
  if (root.contains(new_session)) return false;
  if (!root.split_leaf(focused, new_session, axis)) return false;
  focused = std::move(new_session);
  return true;
}

bool WorkspaceTab::remove_session(const SessionId& session_id) {
  std::vector<SessionId> before = leaves_of(root);
  auto it = std::find(before.begin(), before.end(), session_id);
  // The tree is copied because remove_leaf consumes it; root stays untouched when nothing would
  // remain.
  std::optional<SplitNode> pruned = SplitNode(root).remove_leaf(session_id);
  if (!pruned) return false;
  root = *std::move(pruned);
  if (focused == session_id) {
    std::vector<SessionId> after = leaves_of(root);
    size_t index = 0;
    // Example: with leaves [A, B, C], removing B (index 1) focuses C; removing C (index 2) clamps
    // to 1 and focuses B.
    if (it != before.end()) index = std::min(size_t(it - before.begin()), after.size() - 1);
    focused = after[index];
  }
  return true;
}

}  // namespace wexl::ui
