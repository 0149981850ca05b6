#pragma once
// Which colour set the window draws with: the user's mode against the system's appearance, and
// the mode that the light/dark toggle switches to.

#include "ui/kit/window_core.h"
#include "ui/theme/theme.h"

namespace wexl::ui::theme {

// Light and vibrant light count as light.
bool is_light_appearance(Appearance appearance);

// The light set for Light, or for Auto under a light appearance; the dark set otherwise.
const Theme& effective_theme(ThemeMode mode, Appearance appearance);

// The explicit mode the toggle leaves for: the opposite of the set shown now. Auto thereby
// becomes Light or Dark, so the toggled set survives later changes of the appearance.
ThemeMode toggled_mode(ThemeMode mode, Appearance appearance);

}  // namespace wexl::ui::theme
