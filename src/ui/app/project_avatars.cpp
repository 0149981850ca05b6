// Project avatars: looked up for the sidebar's project groups.

#include "ui/app/workspace_view.h"

namespace wexl::ui {

// Avatars are not looked up yet; the groups show their folder or repository icon.
void WorkspaceView::refresh_project_avatars(Cx&) {}

}  // namespace wexl::ui
