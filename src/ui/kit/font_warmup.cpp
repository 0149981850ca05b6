#include "ui/kit/font_warmup.h"

#if defined(WEXL_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace wexl::ui {

FontWarmup::FontWarmup() {
#if defined(WEXL_HAVE_FONTCONFIG)
  // The configuration and the font caches load once per process; whoever asks later finds them.
  thread_ = std::thread([] { FcInit(); });
#endif
}

void FontWarmup::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace wexl::ui
