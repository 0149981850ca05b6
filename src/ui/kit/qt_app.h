#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/kit/asset_source.h"
#include "ui/kit/entity.h"
#include "ui/kit/qt_render.h"
#include "ui/kit/window_core.h"

namespace wexl::ui {

enum class TitleBarStyle : uint8_t { Standard, Transparent };

// How a window opens. Title-bar style and button position apply where the platform draws its
// own title bar (macOS); elsewhere they are accepted and have no effect.
struct WindowOptions {
  Size size{1280, 820};
  bool centered = true;
  std::string title;
  TitleBarStyle title_bar = TitleBarStyle::Standard;
  std::optional<Point> buttons_at;  // window control buttons, from the top-left corner
  bool focus = true;
  bool show = true;
};

// The desktop application on Qt: owns the Qt application object, the executors, the entity
// model and the renderer. With QT_QPA_PLATFORM=offscreen it runs without a display.
class Application {
 public:
  // `argc` must outlive the application (Qt keeps a reference).
  Application(int& argc, char** argv);
  // The same, but a missing display is an error text instead of the platform's abort; a
  // platform that still fails while starting prints "error: " and the reason and exits with
  // status 1, since Qt cannot return from there.
  static std::expected<std::unique_ptr<Application>, std::string> create(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  App& app();
  Renderer& renderer();
  void set_asset_source(std::shared_ptr<const AssetSource> assets);

  // Runs the event loop; `on_start` runs once on the loop as soon as it starts. Returns the
  // loop's exit code when quit.
  int run(std::function<void(Application&)> on_start);
  void quit();
  // Brings the application to the front, even when another one is active.
  void activate();

  // Opens the one window. `build` receives the window and installs its root view's render
  // function; entity notifies repaint it, coalesced. An error text when the platform could not
  // make the window.
  std::expected<WindowCore*, std::string> open_window(
      const WindowOptions& options, const std::function<void(WindowCore&)>& build);
  // The open window, if any.
  WindowCore* window();

  // The system's light or dark appearance now.
  Appearance system_appearance() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wexl::ui
