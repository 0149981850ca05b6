#pragma once
// The words and the cycle of a shared variable's scope, as the Environment tab's chips show them.

#include <string_view>

#include "proto/model_env.h"

namespace wexl::ui {

// "All", "Agents" or "Shells".
std::string_view env_scope_label(EnvScope scope);
// The scope a chip click moves to: all → agents → shells → all.
EnvScope next_env_scope(EnvScope scope);

}  // namespace wexl::ui
