// The settings modal's Targets tab.

#include "ui/views/settings_tabs.h"

namespace wexl::ui::settings {

// Not built yet: the tab shows an empty card.
Element render_targets_tab(const WorkspaceView&, const Theme&, WindowCore&, WorkspaceView::Cx&) {
  return div();
}

}  // namespace wexl::ui::settings
