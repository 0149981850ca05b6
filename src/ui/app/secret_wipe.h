#pragma once
// Forgetting a secret the user typed: clear() alone keeps its bytes in the string's storage.

#include <string>

namespace wexl::ui {

// Overwrites every byte of the string's storage, then empties it; the storage stays allocated.
void wipe_secret(std::string& text);

}  // namespace wexl::ui
