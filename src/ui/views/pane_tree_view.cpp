#include "ui/views/pane_tree_view.h"

namespace wexl::ui {

// Not built yet: an empty area.
Element render_pane_tree(const WorkspaceView&, const SplitNode&, PaneShare, const Theme& theme,
                         WindowCore&, WorkspaceView::Cx&) {
  return div({.width = full(), .height = full(), .background = rgb(theme.words[0])});
}

}  // namespace wexl::ui
