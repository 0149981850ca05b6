#pragma once
// The artwork files compiled into the executable, as a build step generates them from the
// folder src/ui/assets/files.

#include <span>
#include <string_view>

namespace wexl::ui::embedded {

struct File {
  std::string_view name;   // relative to the files folder, such as "icons/plus.svg"
  std::string_view bytes;  // constant for the life of the process
};

// Every embedded file, in the order the build lists them.
std::span<const File> files();

}  // namespace wexl::ui::embedded
