/*
 * Builds the root view's first state: the link takes the client, and the window's own files get
 * fixed names under the state root.
 */
#include "ui/app/workspace_view.h"

#include "ui/theme/theme_sets.h"

namespace wexl::ui {

// window_files is declared after the three paths, so they are already set when it is built from
// them.
WorkspaceView::WorkspaceView(App& app, UiRpcClient client, const WexlPaths& paths, OverlaySet drawn)
    : link{.client = std::move(client)},
      folder_picker(FocusHandle()),
      overlays(drawn),
      starred_session_path(paths.root / "ui-starred-session"),
      recent_folders_path(paths.root / "recent-folders.tsv"),
      pinned_projects_path(paths.root / "pinned-projects.tsv"),
      avatars_dir(paths.root / "avatars"),
      window_files(app.background(), recent_folders_path, pinned_projects_path,
                   starred_session_path) {
  appearance.theme = dark_theme();
}

}  // namespace wexl::ui
