#pragma once
// The home directory as the window uses it for new sessions and the folder picker.

#include <string>

namespace wexl::ui {

// HOME when it is set and valid UTF-8, else "/tmp". Read from the environment on each call.
std::string home_directory();

}  // namespace wexl::ui
