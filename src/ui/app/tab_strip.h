#pragma once
// The window's tabs: their order, which one is shown and which session has the focus. Taking a
// session out of the tabs is written once, here: emptied tabs go and the active index follows
// its tab, or falls to the last tab when its own tab went.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "proto/ids.h"
#include "ui/app/workspace_records.h"
#include "ui/pane/split_tree.h"

namespace wexl::ui {

class TabStrip {
 public:
  const std::vector<WorkspaceTab>& tabs() const { return tabs_; }
  // May be past the end after a caller set it so; `active_tab` then gives none.
  std::optional<size_t> active() const { return active_; }
  const WorkspaceTab* active_tab() const;
  const std::optional<SessionId>& focused() const { return focused_; }
  // Whether some tab shows the session.
  bool shows(const SessionId& session) const;

  // The session gets the focus and its tab (a new one at the end when none shows it) becomes
  // the active one, focused on it. The sessions of that tab.
  std::vector<SessionId> select(const SessionId& session);
  // A tab of its own at the end for a session no tab shows; the active tab stays.
  void add(const SessionId& session);
  void add(WorkspaceTab tab) { tabs_.push_back(std::move(tab)); }
  // The tabs as a caller arranges them; the active index and the focus stay as they are.
  void set_tabs(std::vector<WorkspaceTab> tabs) { tabs_ = std::move(tabs); }
  void set_active(std::optional<size_t> index) { active_ = index; }
  void set_focused(std::optional<SessionId> session) { focused_ = std::move(session); }

  // The next (previous) pane of the active tab gets its focus and the strip's; none with fewer
  // than two panes or no active tab.
  std::optional<SessionId> cycle_focus(bool backward);
  // The focused session of the tab ⌃Tab (⌃⇧Tab) shows, wrapping; none with fewer than two tabs.
  std::optional<SessionId> neighbour(bool backward) const;

  // Takes `session` out of every tab that `keep` does not name (all without it), dropping the
  // tabs it emptied. The focus is left alone.
  void remove_session(const SessionId& session,
                      const std::function<bool(const WorkspaceTab&)>& keep = {});
  // Splits the active tab's focused pane with `session`, which first leaves every other tab;
  // the session gets the focus. False, and nothing changes, when no tab is active or the active
  // tab shows it already.
  bool split_into_active(const SessionId& session, SplitDirection direction);
  // Puts a launched session beside `target.session` in the first tab that shows that, after
  // taking it out of tabs elsewhere; that tab becomes active and the session focused. False,
  // with the session only taken out, when no tab shows the target.
  bool place_beside(const SessionId& session, const SplitTarget& target);
  // A session shown beside others moves to a tab of its own at the end; alone it keeps its tab.
  void move_to_own_tab(const SessionId& session);
  // Keeps the sessions of `live` only, in the tabs' order, and gives every session of `order`
  // that no tab shows a tab of its own at the end. The active tab follows a live focused
  // session; otherwise the focus and the active tab are cleared.
  void settle(const std::set<SessionId>& live, const std::vector<SessionId>& order);

 private:
  std::vector<WorkspaceTab> tabs_;
  std::optional<size_t> active_;
  std::optional<SessionId> focused_;
};

}  // namespace wexl::ui
