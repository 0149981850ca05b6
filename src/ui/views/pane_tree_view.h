#pragma once
// The pane area of the active tab: its split tree drawn as nested columns and rows, one terminal
// pane (or a placeholder) per leaf.

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/pane/split_tree.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// The part of the pane area a subtree covers, handed down the tree.
struct PaneShare {
  float width_share = 1.0f;
  float height_share = 1.0f;
  float top_offset = 0.0f;
  bool in_split = false;
};

Element render_pane_tree(const WorkspaceView& view, const SplitNode& tree, PaneShare share,
                         const Theme& theme, WindowCore& window, WorkspaceView::Cx& cx);

}  // namespace wexl::ui
