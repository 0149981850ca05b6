#include <unistd.h>

#include <string_view>

#include "cli/entry.h"
#include "daemon/sys/standard_streams.h"

int main(int argc, char** argv) {
  // Before anything is opened: a descriptor opened into the place of a closed standard stream
  // would receive what the process prints or logs.
  if (!wexl::hold_closed_standard_streams()) {
    constexpr std::string_view kMessage =
        "error: cannot open /dev/null for a closed standard stream\n";
    (void)!::write(STDERR_FILENO, kMessage.data(), kMessage.size());
    return 1;
  }
  return wexl::cli::wexl_main(argc, argv);
}
