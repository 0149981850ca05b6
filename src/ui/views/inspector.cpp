#include "ui/views/inspector.h"

namespace wexl::ui {

// Not built yet: an empty panel of the inspector's width.
Element render_inspector(const WorkspaceView&, const Theme& theme, const SessionSummary&,
                         WorkspaceView::Cx&) {
  return div({.width = px(260), .height = full(), .background = rgb(theme.words[3])});
}

}  // namespace wexl::ui
