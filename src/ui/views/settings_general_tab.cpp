// The settings modal's General tab.

#include "ui/views/settings_tabs.h"

namespace wexl::ui::settings {

Element render_general_tab(ThemeMode, const Theme&, WorkspaceView::Cx&, float) { return div(); }

}  // namespace wexl::ui::settings
