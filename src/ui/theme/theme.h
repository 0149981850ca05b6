#pragma once
// The window's colours as every terminal pane keeps a copy of them: eighteen colour words and
// the dark flag. Words 0 .. 16 are opaque 0xRRGGBB colours; word 17, the backdrop behind modal
// dialogs, is black with an alpha (0xRRGGBBAA).

#include <array>
#include <cstdint>

namespace wexl::ui {

struct Theme {
  std::array<uint32_t, 18> words{};
  bool dark = true;
  bool operator==(const Theme&) const = default;
};

// The user's appearance choice; Auto follows the window's system appearance.
enum class ThemeMode : uint8_t { Auto = 0, Light = 1, Dark = 2 };

}  // namespace wexl::ui
