#pragma once
// The panes of one tab: a two-way split tree with one session a leaf, and the tab record that
// pairs it with its focused session. Plain values, used on the UI thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "proto/ids.h"
#include "proto/model_pane.h"

namespace wexl::ui {

// An owned child that copies deeply: copying a box copies the value it holds.
template <typename T>
class Box {
 public:
  explicit Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = std::make_unique<T>(*other.ptr_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  friend bool operator==(const Box& a, const Box& b) { return *a.ptr_ == *b.ptr_; }

 private:
  std::unique_ptr<T> ptr_;  // never null, except in a moved-from box
};

struct SplitNode {
  struct Leaf {
    SessionId session_id;
    bool operator==(const Leaf&) const = default;
  };
  // `ratio` is the share of `first` along the axis: right puts `first` on the left, down on top.
  struct Split {
    SplitDirection axis = SplitDirection::right;
    float ratio = 0.5f;
    Box<SplitNode> first;
    Box<SplitNode> second;
    bool operator==(const Split&) const = default;
  };

  static SplitNode leaf(SessionId session_id) { return SplitNode{Leaf{std::move(session_id)}}; }
  static SplitNode split(SplitDirection axis, float ratio, SplitNode first, SplitNode second) {
    return SplitNode{
        Split{axis, ratio, Box<SplitNode>(std::move(first)), Box<SplitNode>(std::move(second))}};
  }

  size_t leaf_count() const;
  // Appends the session of every leaf in tree order (depth first, `first` before `second`).
  void leaves(std::vector<SessionId>& out) const;
  bool contains(const SessionId& session_id) const;
  // The tree without any leaf of the session; none when no leaf is left. A split that loses one
  // side is replaced by the other side, which keeps its own axis and ratio.
  std::optional<SplitNode> remove_leaf(const SessionId& session_id) &&;
  // Turns the first leaf of `target` in tree order into Split{axis, 0.5, target, new}; false
  // (tree unchanged) when the target is no leaf.
  bool split_leaf(const SessionId& target, SessionId new_session, SplitDirection axis);

  bool operator==(const SplitNode&) const = default;

  std::variant<Leaf, Split> node;
};

struct WorkspaceTab {
  // Moves focus to the next leaf in tree order (the previous one going backward), wrapping;
  // none when the tab has fewer than two leaves. A focus that is no leaf counts as index 0.
  std::optional<SessionId> cycle_focus(bool backward);
  // Splits the focused pane and focuses the new session; false, and nothing changes, when the
  // tab already shows the session or the focus is no leaf.
  bool split_focused(SessionId new_session, SplitDirection axis);
  // Takes the session out of the tree. False when nothing would remain (the tab is left as it
  // was, for the caller to delete); true otherwise, also when the session was not shown. A
  // removed focus moves to the pane that took its place in tree order, or to the new last pane.
  bool remove_session(const SessionId& session_id);

  bool operator==(const WorkspaceTab&) const = default;

  SplitNode root;
  SessionId focused;
};

}  // namespace wexl::ui
