/*
 * Chooses between the light and the dark colour set. An explicit mode wins over the system, and
 * Auto follows the appearance. The toggle always leaves for the explicit opposite of the set being
 * shown.
 */
#include "ui/theme/theme_choice.h"

#include "ui/theme/theme_sets.h"

namespace wexl::ui::theme {
namespace {

bool shows_light(ThemeMode mode, Appearance appearance) {
  return mode == ThemeMode::Light || (mode == ThemeMode::Auto && is_light_appearance(appearance));
}

}  // namespace

bool is_light_appearance(Appearance appearance) {
  return appearance == Appearance::Light || appearance == Appearance::VibrantLight;
}

const Theme& effective_theme(ThemeMode mode, Appearance appearance) {
  return shows_light(mode, appearance) ? light_theme() : dark_theme();
}

ThemeMode toggled_mode(ThemeMode mode, Appearance appearance) {
  return shows_light(mode, appearance) ? ThemeMode::Dark : ThemeMode::Light;
}

}  // namespace wexl::ui::theme
