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

}  // namespace wexl::ui
