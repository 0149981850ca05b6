#pragma once
// The window's two colour sets. The views name a colour by its word index; what each word is
// used for is written beside its values in theme_sets.cpp.

#include "ui/theme/theme.h"

namespace wexl::ui {

const Theme& light_theme();
const Theme& dark_theme();

}  // namespace wexl::ui
