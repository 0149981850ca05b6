#include "ui/views/sidebar.h"

namespace wexl::ui {

// Not built yet: an empty column of the sidebar's width.
Element render_sidebar(WorkspaceView&, const Theme& theme, WindowCore&, WorkspaceView::Cx&) {
  return div({.width = px(264), .height = full(), .background = rgb(theme.words[2])})
      .with_id("sidebar");
}

}  // namespace wexl::ui
