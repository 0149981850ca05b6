#pragma once
// The entry of the window role: resolves the state directory, starts the desktop application
// with the embedded icons and opens the one workspace window, then runs until the user quits.

#include <expected>

#include "proto/error.h"

namespace wexl::ui {

// `argc` and `argv` are the process's own; Qt reads its options from them. Returns when the
// application quits. A missing home, a missing display or a window that fails to open is an
// error, reported before any window exists.
std::expected<void, StructuredError> launch_app(int& argc, char** argv);

}  // namespace wexl::ui
