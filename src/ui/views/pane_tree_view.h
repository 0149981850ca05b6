#pragma once
// The pane area of the active tab: its split tree drawn as nested columns and rows of even
// halves, one terminal pane (or a placeholder) per leaf.

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/pane/split_tree.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// `in_split`: the tree has two panes or more, so each pane has a header. Each terminal pane sizes
// its grid by the box the layout gives it.
Element render_pane_tree(const WorkspaceView& view, const SplitNode& tree, bool in_split,
                         const Theme& theme, WindowCore& window, WorkspaceView::Cx& cx);

}  // namespace wexl::ui
