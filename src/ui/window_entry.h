#pragma once
// The one symbol the window module exports: it hands the executable the window role's entry.
// Both sides are built from this tree by one compiler, so the entry is a plain C++ function.

#include <expected>

#include "proto/error.h"

namespace wexl::ui {

using LaunchApp = std::expected<void, StructuredError> (*)(int& argc, char** argv);
using WindowEntry = LaunchApp (*)();

inline constexpr const char* kWindowModuleFile = "wexl-window.so";
inline constexpr const char* kWindowEntrySymbol = "wexl_window_entry";

}  // namespace wexl::ui
