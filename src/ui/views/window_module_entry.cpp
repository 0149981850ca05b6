// The window module's exported entry.

#include "ui/views/launch_app.h"
#include "ui/window_entry.h"

extern "C" __attribute__((visibility("default"))) wexl::ui::LaunchApp wexl_window_entry() {
  return &wexl::ui::launch_app;
}
