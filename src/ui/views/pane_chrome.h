#pragma once
// What a pane draws around its terminal: the button cluster (split right, split down, and close
// inside a split), shown while the pointer is over the pane, and the header of a pane in a split
// with its focus dot, icon, title and attention mark.

#include <optional>
#include <string>

#include "proto/ids.h"
#include "proto/model_session.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// What a pane's header shows of its session.
struct PaneTitle {
  std::string title;
  std::optional<AgentCli> agent;  // none: the terminal glyph
  AttentionState attention = AttentionState::idle;
  bool focused = false;
};

// `session` none (a session the list does not know): its id as title, the terminal glyph, no
// mark.
PaneTitle pane_title(const SessionSummary* session, const SessionId& id, bool focused);

// The cluster's buttons with their listeners, invisible until the pointer is over the pane.
Element pane_button_cluster(const SessionId& session, bool in_split, const Theme& theme,
                            WeakEntity<WorkspaceView> view);
// An unsplit pane's cluster, floating over its top right corner.
Element float_cluster(Element cluster, const Theme& theme);
// The 24 px header of a pane in a split: the title row at the left, the cluster at the right.
Element pane_header(const PaneTitle& title, Element cluster, const Theme& theme);

}  // namespace wexl::ui
