#include "daemon/sys/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace wexl {

bool hold_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since those below it are open by now.
    int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held < 0) return false;
    if (held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
  return true;
}

}  // namespace wexl
