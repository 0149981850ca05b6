#include "ui/views/launch_app.h"

#include <memory>
#include <optional>
#include <string>

#include "daemon/store/paths.h"
#include "daemon/sys/os_error.h"
#include "ui/app/workspace_view.h"
#include "ui/assets/wexl_assets.h"
#include "ui/kit/qt_app.h"
#include "ui/kit/root_view.h"
#include "ui/views/window_actions.h"

namespace wexl::ui {
namespace {

// The one window: 1280 × 820 centred, focused and shown, with a transparent title bar that has
// no title and its buttons at (14, 12); title-bar settings only take effect on macOS.
WindowOptions workspace_window_options() {
  return WindowOptions{.size = {1280, 820},
                       .centered = true,
                       .title = "",
                       .title_bar = TitleBarStyle::Transparent,
                       .buttons_at = Point{14, 12},
                       .focus = true,
                       .show = true};
}

}  // namespace

std::expected<void, StructuredError> launch_app(int& argc, char** argv) {
  auto paths = WexlPaths::resolve();
  if (!paths) return std::unexpected(WexlPaths::resolve_error(paths.error(), false));

  auto application = Application::create(argc, argv);
  if (!application) {
    return std::unexpected(make_error(ErrorCode::io, std::move(application.error()), false));
  }
  // One asset source serves both the images and the svg icons.
  (*application)->set_asset_source(std::make_shared<WexlAssets>());

  std::optional<std::string> open_error;
  (*application)->run([&open_error, start_paths = *paths](Application& app) mutable {
    std::optional<Entity<WorkspaceView>> root;
    auto window = app.open_window(workspace_window_options(), [&](WindowCore& w) {
      root = WorkspaceView::create(app.app(), std::move(start_paths));
      set_root_view(w, *root);
    });
    if (!window) {
      // A process with no window has no way to quit: end it and report why.
      open_error = std::move(window.error());
      app.quit();
      return;
    }
    (*window)->focus(root->read().focus_handle);
    set_quit_handler([&app] { app.quit(); });
    app.activate();
  });
  if (open_error) return std::unexpected(make_error(ErrorCode::io, std::move(*open_error), false));
  return {};
}

}  // namespace wexl::ui
