#pragma once

#include <cstdlib>

#include "ui/kit/qt_app.h"

namespace wexl::ui {

// One Qt application for the whole test binary, on the offscreen platform: no display is
// needed. It lives until the process ends.
inline Application& gui_app() {
  static int argc = 1;
  static char arg0[] = "wexl_ui_test";
  static char* argv[] = {arg0, nullptr};
  static Application* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new Application(argc, argv);
  }();
  return *app;
}

}  // namespace wexl::ui
