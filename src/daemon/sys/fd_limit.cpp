#include "daemon/sys/fd_limit.h"

#include <cerrno>

#if defined(__APPLE__)
#include <sys/syslimits.h>
#endif

namespace wexl {

std::expected<rlim_t, OsError> raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::unexpected(os_error(errno));
  rlim_t wanted = limit.rlim_max;
#if defined(__APPLE__)
  // The kernel refuses a soft limit above OPEN_MAX even when the hard one is unlimited.
  if (wanted == RLIM_INFINITY || wanted > OPEN_MAX) wanted = OPEN_MAX;
#endif
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return limit.rlim_cur;
  limit.rlim_cur = wanted;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::unexpected(os_error(errno));
  return wanted;
}

}  // namespace wexl
