/*
 * Reads HOME on each call, giving "/tmp" when it is unset or not valid UTF-8.
 */
#include "ui/app/home_dir.h"

#include <cstdlib>

#include "proto/utf8.h"

namespace wexl::ui {

std::string home_directory() {
  const char* home = std::getenv("HOME");
  if (!home || !is_valid_utf8(home)) return "/tmp";
  return home;
}

}  // namespace wexl::ui
