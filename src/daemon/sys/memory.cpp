#include "daemon/sys/memory.h"

// Any C library header tells which library this is; without one, __GLIBC__ is not defined yet
// and both functions would compile to nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace wexl::platform {

void limit_allocator_retention() {
#if defined(__GLIBC__)
  // A fixed threshold also stops glibc from raising it after each large free, which would
  // move later rings and frames into pools that are never trimmed.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_ARENA_MAX, 2);
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace wexl::platform
