#include "ui/app/secret_wipe.h"

namespace wexl::ui {

void wipe_secret(std::string& text) {
  // Bytes past the end may be left from a longer text the field held before; take them in too.
  // The writes go through a volatile pointer so the compiler cannot drop them as dead stores.
  text.resize(text.capacity());
  volatile char* bytes = text.data();
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
  text.clear();
}

}  // namespace wexl::ui
