/*
 * Keeps the tab list, the active index and the focused session in step as sessions are selected,
 * split, moved and dropped. Changes of membership go through remove_session, which erases the tabs
 * it empties and shifts the active index. settle rebuilds the list against a set of live sessions.
 * Methods copy the session id first because the caller's reference may point into a tab that is
 * then changed or erased.
 */
#include "ui/app/tab_strip.h"

#include <algorithm>

namespace wexl::ui {

const WorkspaceTab* TabStrip::active_tab() const {
  // An unset index and an out-of-range index both give null, since set_active accepts any index.
  if (!active_ || *active_ >= tabs_.size()) return nullptr;
  return &tabs_[*active_];
}

bool TabStrip::shows(const SessionId& session) const {
  return std::ranges::any_of(tabs_,
                             [&](const WorkspaceTab& t) { return t.root.contains(session); });
}

std::vector<SessionId> TabStrip::select(const SessionId& session_ref) {
  SessionId session = session_ref;  // the caller's may live in the tabs
  auto holder =
      std::ranges::find_if(tabs_, [&](const WorkspaceTab& t) { return t.root.contains(session); });
  if (holder == tabs_.end()) {
    tabs_.push_back(WorkspaceTab{SplitNode::leaf(session), session});
    holder = tabs_.end() - 1;
  }
  holder->focused = session;
  active_ = static_cast<size_t>(holder - tabs_.begin());
  focused_ = session;
  std::vector<SessionId> leaves;
  holder->root.leaves(leaves);
  return leaves;
}

void TabStrip::add(const SessionId& session) {
  if (!shows(session)) tabs_.push_back(WorkspaceTab{SplitNode::leaf(session), session});
}

std::optional<SessionId> TabStrip::cycle_focus(bool backward) {
  if (!active_ || *active_ >= tabs_.size()) return std::nullopt;
  std::optional<SessionId> next = tabs_[*active_].cycle_focus(backward);
  if (next) focused_ = next;
  return next;
}

std::optional<SessionId> TabStrip::neighbour(bool backward) const {
  size_t count = tabs_.size();
  if (count < 2) return std::nullopt;
  // Adding count - 1 steps back by one modulo count; e.g. with 3 tabs and active 0, backward gives
  // index 2 and forward gives index 1. No active tab counts as index 0.
  size_t index = (active_.value_or(0) + (backward ? count - 1 : 1)) % count;
  return tabs_[index].focused;
}

void TabStrip::remove_session(const SessionId& session_ref,
                              const std::function<bool(const WorkspaceTab&)>& keep) {
  SessionId session = session_ref;
  for (size_t i = 0; i < tabs_.size();) {
    WorkspaceTab& tab = tabs_[i];
    // The tab is erased only when its own remove_session returns false. After an erase, `i` is not
    // advanced because the next tab slides into that place.
    if (!tab.root.contains(session) || (keep && keep(tab)) || tab.remove_session(session)) {
      ++i;
      continue;
    }
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(i));
    if (!active_) continue;
    if (*active_ == i) {
      // When the active tab itself is erased, the index falls to the last tab; e.g. erasing the
      // active tab 1 of 3 leaves two tabs with active 1.
      active_ = tabs_.empty() ? std::nullopt : std::optional<size_t>(tabs_.size() - 1);
    } else if (*active_ > i) {
      --*active_;
    }
  }
}

bool TabStrip::split_into_active(const SessionId& session_ref, SplitDirection direction) {
  SessionId session = session_ref;
  const WorkspaceTab* active = active_tab();
  if (!active || active->root.contains(session)) return false;
  // The active tab does not show the session, so it stays where it is.
  remove_session(session);
  // `*active_` is read after remove_session, which has already shifted it if an earlier tab was
  // erased.
  tabs_[*active_].split_focused(session, direction);
  focused_ = session;
  return true;
}

bool TabStrip::place_beside(const SessionId& session_ref, const SplitTarget& target) {
  SessionId session = session_ref;
  remove_session(session, [&](const WorkspaceTab& t) { return t.root.contains(target.session); });
  auto holder = std::ranges::find_if(
      tabs_, [&](const WorkspaceTab& t) { return t.root.contains(target.session); });
  if (holder == tabs_.end()) return false;
  holder->focused = target.session;
  if (!holder->split_focused(session, target.direction)) holder->focused = session;
  active_ = static_cast<size_t>(holder - tabs_.begin());
  focused_ = session;
  return true;
}

void TabStrip::move_to_own_tab(const SessionId& session_ref) {
  SessionId session = session_ref;
  auto shared = std::ranges::find_if(tabs_, [&](const WorkspaceTab& tab) {
    return tab.root.contains(session) && tab.root.leaf_count() > 1;
  });
  if (shared == tabs_.end()) return;
  shared->remove_session(session);
  tabs_.push_back(WorkspaceTab{SplitNode::leaf(session), session});
}

void TabStrip::settle(const std::set<SessionId>& live, const std::vector<SessionId>& order) {
  std::vector<WorkspaceTab> kept;
  for (WorkspaceTab& tab : tabs_) {
    std::vector<SessionId> leaves;
    tab.root.leaves(leaves);
    bool emptied = std::ranges::any_of(leaves, [&](const SessionId& leaf) {
      // A dead leaf is removed in place. A tab is dropped when a removal returns false, and any_of
      // stops at that leaf.
      return !live.contains(leaf) && !tab.remove_session(leaf);
    });
    if (!emptied) kept.push_back(std::move(tab));
  }
  tabs_ = std::move(kept);
  // Sessions of `order` that no tab shows after pruning get their own tabs at the end, in
  // `order`'s sequence.
  for (const SessionId& s : order) add(s);

  if (focused_ && live.contains(*focused_)) {
    auto holder = std::ranges::find_if(
        tabs_, [&](const WorkspaceTab& t) { return t.root.contains(*focused_); });
    // The active index moves to whichever tab now holds the focused session.
    active_ = static_cast<size_t>(holder - tabs_.begin());
  } else {
    focused_.reset();
    active_.reset();
  }
}

}  // namespace wexl::ui
