#pragma once
// Buttons shared by the settings tabs.

#include <string>

#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui::settings {

// The theme words of a row's button: border, background, background under the pointer, label.
struct ButtonWords {
  size_t border, background, hover, label;
};

// A 22 px labelled button of a list row (an account's chips, a target's actions).
Element row_button(std::string label, ButtonWords look, const Theme& theme);

// The 28 px "+ Add" of an add form, with the ready look while the form holds what it needs; it
// submits in both looks.
Element add_button(const char* id, bool ready, const Theme& theme);

// A 24 px chip of a one-of choice (a provider, a preset): its icon and label, marked while
// selected.
Element choice_chip(const char* id, Element icon, std::string label, bool selected,
                    const Theme& theme);

}  // namespace wexl::ui::settings
